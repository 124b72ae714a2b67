// A tree in memory as the walk's listing, for the walk's rules on every system: folders,
// files, links and the rest, each listed in the order given, and the failures a real
// system can give (a folder that cannot be opened or read, a name that cannot be asked).
#pragma once

#include "batch/listing.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct FakeNode {
    std::string path; // from the tree's top, '/' between names: "tree/sub/a.c"
    EntryKind kind = EntryKind::regular;
    std::string target = {};  // where a link leads: another node's path
    std::uint64_t device = 1; // its file system
    bool kindListed = true;   // the listing says what it is, as most file systems do
    int lookError = 0;        // asking what it is fails so
    int openError = 0;        // opening it as a folder fails so
    int readErrorAfter = -1;  // listing it fails after so many entries
};

struct FakeTree {
    std::vector<FakeNode> nodes; // listed in this order
    int openListings = 0;        // opened and not yet closed
    // The node by its path; null if none.
    FakeNode* find(const std::string& path);
};

// The tree the listing's calls see; the walk's test sets it for each case.
extern FakeTree* fakeTree;

// The path of the folder that the listing opened as descriptor fd, for the lines.
std::string fakeFolderPath(int fd);
