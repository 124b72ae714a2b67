// Which names a walk takes: the --include and --exclude globs, the version-control
// folders it leaves alone, and the hidden names of our own it says were left behind.
#include "batch/walk.hpp"

#include "batch/listing.hpp"
#include "convert/files.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A path cut into its names, "." and empty ones left out.
std::vector<std::string> namesOf(const char* path, bool systemSeparator) {
    std::vector<std::string> names;
    std::string name;
    for (const char* at = path;; ++at) {
        bool ends = *at == '\0' || *at == '/' || (systemSeparator && *at == pathSeparator());
        if (!ends) {
            name += *at;
            continue;
        }
        if (!name.empty() && name != ".") names.push_back(name);
        name.clear();
        if (*at == '\0') return names;
    }
}

bool namesMatch(const std::vector<std::string>& globs, std::size_t glob,
                const std::vector<std::string>& names, std::size_t name) {
    if (glob == globs.size()) return name == names.size();
    if (globs[glob] == "**")
        return namesMatch(globs, glob + 1, names, name) ||
               (name < names.size() && namesMatch(globs, glob, names, name + 1));
    return name < names.size() && nameMatches(globs[glob].c_str(), names[name].c_str()) &&
           namesMatch(globs, glob + 1, names, name + 1);
}

bool matches(const char* glob, const char* name, const char* below) {
    if (below != nullptr && std::strchr(glob, '/') != nullptr) return pathMatches(glob, below);
    return nameMatches(glob, name);
}

bool matchesAny(const std::vector<const char*>* globs, const char* name, const char* below) {
    if (globs == nullptr) return false;
    for (const char* glob : *globs)
        if (matches(glob, name, below)) return true;
    return false;
}

// Matched as globs without a special character are, so in either case where the
// system's names are.
bool isVersionControlFolder(const char* name) {
    for (const char* folder : {".git", ".hg", ".svn", ".bzr", "_darcs", "CVS"})
        if (nameMatches(folder, name)) return true;
    return false;
}

} // namespace

bool pathMatches(const char* glob, const char* below) {
    return namesMatch(namesOf(glob, false), 0, namesOf(below, true), 0);
}

bool fileSelected(const WalkRules& rules, const char* name, const char* below) {
    // A job's new file or old one, under its hidden name for a moment (or left by a
    // killed run): never a file to convert.
    if (isHiddenName(name)) return false;
    bool included = rules.includes == nullptr || rules.includes->empty() ||
                    matchesAny(rules.includes, name, below);
    return included && !matchesAny(rules.excludes, name, below);
}

bool folderSelected(const WalkRules& rules, const char* name, const char* below) {
    if (!rules.versionControl && isVersionControlFolder(name)) return false;
    return !matchesAny(rules.excludes, name, below);
}

bool leftBehind(const WalkRules& rules, const char* name, const char* below) {
    // One of this process's own belongs to a job at work, which says what becomes of it.
    return isHiddenName(name) && !isOwnHiddenName(name) && !matchesAny(rules.excludes, name, below);
}
