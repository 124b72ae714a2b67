// Files as they stand, read for the tests.
#include "file_states.hpp"

#include "files.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>

// Captures files' metadata and contents so that tests can compare states taken before and after a
// run; the link count is recorded but not compared, so a new hard link alone leaves two states
// equal.
bool FileState::operator==(const FileState& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && mode == other.mode &&
           owner == other.owner && group == other.group && bytes == other.bytes;
}

FileState stateOf(const std::string& path) {
    // Zeroed first, so a path that lstat cannot find gives zeros and no bytes.
    struct stat about {};
    ::lstat(path.c_str(), &about);
    FileState state{
        about.st_ino, about.st_mtim, about.st_mode, about.st_uid, about.st_gid, about.st_nlink, ""};
    // A symbolic link is described itself, not its target, and keeps empty bytes.
    if (S_ISREG(about.st_mode)) state.bytes = readFile(path);
    return state;
}

std::map<std::string, FileState> snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, FileState> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names[fs::relative(entry.path(), folder).generic_string()] = stateOf(entry.path());
    return names;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

int shell(const std::string& folder, const std::string& commands) {
    // The cd happens in the child shell, so the test's own working folder stays put.
    return std::system(("cd '" + folder + "' && " + commands).c_str());
}
