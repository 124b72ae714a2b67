// Which names a walk takes: the --include and --exclude globs, the version-control
// folders it leaves alone, and the hidden names of our own it says were left behind.
#include "batch/walk.hpp"

#include "convert/files.hpp"

namespace {

bool matchesAny(const std::vector<const char*>* globs, const char* name) {
    if (globs == nullptr) return false;
    for (const char* glob : *globs)
        if (nameMatches(glob, name)) return true;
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

bool fileSelected(const WalkRules& rules, const char* name) {
    // A job's new file or old one, under its hidden name for a moment (or left by a
    // killed run): never a file to convert.
    if (isHiddenName(name)) return false;
    bool included =
        rules.includes == nullptr || rules.includes->empty() || matchesAny(rules.includes, name);
    return included && !matchesAny(rules.excludes, name);
}

bool folderSelected(const WalkRules& rules, const char* name) {
    if (!rules.versionControl && isVersionControlFolder(name)) return false;
    return !matchesAny(rules.excludes, name);
}

bool leftBehind(const WalkRules& rules, const char* name) {
    // One of this process's own belongs to a job at work, which says what becomes of it.
    return isHiddenName(name) && !isOwnHiddenName(name) && !matchesAny(rules.excludes, name);
}
