// Files as they stand, for the tests of programs that change them in place: to tell
// whether one was rewritten, and what a folder holds.
#pragma once

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

struct FileState {
    ino_t inode = 0;
    timespec modified{};
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t links = 0;
    std::string bytes; // of a regular file
    // The same file with the same bytes, time, mode and owner.
    bool operator==(const FileState& other) const;
};

FileState stateOf(const std::string& path);
// Every name under folder, relative to it, with what each holds.
std::map<std::string, FileState> snapshot(const std::string& folder);
std::vector<std::string> linesOf(const std::string& text);
// Runs commands with sh in folder; the status as system() gives it.
int shell(const std::string& folder, const std::string& commands);
