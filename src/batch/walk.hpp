// Finding the files to convert: each path named, and with -r everything under each
// folder named, depth first in the order the folders list their entries. The rules are
// walk.cpp's, over the system's listing (listing.hpp).
#pragma once

#include "batch/outcome.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

struct WalkRules {
    bool recursive = false;
    bool followSymlinks = false;
    bool oneFileSystem = false;
    const std::vector<const char*>* includes = nullptr;
    const std::vector<const char*>* excludes = nullptr;
    bool versionControl = false; // walk into version-control folders too
    // Paths named as wildcards that matched nothing: each a failure of its own.
    const std::vector<const char*>* unmatched = nullptr;
};

enum class FoundKind : unsigned char { file, skipped, failed };

struct Found {
    FoundKind kind = FoundKind::file;
    const char* path = nullptr; // as shown: the path named, then each name below joined by '/'
    // A file is opened as leaf in folderFd, which is open while the sink runs; where the
    // system opens files by their path, folderFd is -1 and leaf is that path. For a file
    // a link leads to, these are the target's own, while path is the link's.
    const char* leaf = nullptr;
    int folderFd = -1;
    // The same for every file found in one opening of a folder, another for the next,
    // so that the folder may be held once for all of them.
    std::uint64_t folderSerial = 0;
    FileResult result; // of a skipped or failed entry
};

using FoundSink = void (*)(void* context, const Found& found);

// Calls sink for every file and for every entry skipped or failed, in the walk's
// order. Ends early once stop is set.
void walkPaths(const WalkRules& rules, const std::vector<const char*>& paths, FoundSink sink,
               void* context, const std::atomic<bool>& stop);

// The size of a found file, for the progress line's totals; 0 when it cannot be told.
std::uint64_t foundSize(const Found& found);

// Whether a name is converted or entered: a file must match an --include, if there is
// one, and no --exclude; a folder must match no --exclude, and be no version-control
// folder (.git and the like) unless those are asked for. A glob with a '/' is matched
// against `below`, the path below the folder named (or the path as named), as .gitignore
// matches one: name by name, '*' within a name, "**" for any folders; null: the name.
bool fileSelected(const WalkRules& rules, const char* name, const char* below = nullptr);
bool folderSelected(const WalkRules& rules, const char* name, const char* below = nullptr);
// A hidden name of ours that no conversion of this process is writing, and no --exclude
// matches: said, whatever --include says, and never converted.
bool leftBehind(const WalkRules& rules, const char* name, const char* below = nullptr);
// A glob with a '/' matches the path below (a '/' at either end aside).
bool pathMatches(const char* glob, const char* below);
// The glob matches the whole name (the system's own matching).
bool nameMatches(const char* glob, const char* name);
