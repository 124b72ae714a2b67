// What the walk takes from the system: a folder opened where the walk stands and listed
// entry by entry, what a name is and which file, and where a link leads. Only the calls
// live in posix/listing.cpp and windows/listing.cpp; what is taken, skipped, a loop or
// said is written once, in walk.cpp.
#pragma once

#include "base/result.hpp"

#include <cstddef>
#include <cstdint>

enum class EntryKind : unsigned char { unknown, regular, folder, link, other };

// What a name is and, for a folder opened, which one.
struct EntryFacts {
    EntryKind kind = EntryKind::unknown;
    int error = 0;            // why the system could not tell: kind is then unknown
    std::uint64_t device = 0; // the volume on Windows
    std::uint64_t inode = 0;  // the file index on Windows
};

// A folder open for listing.
struct ListedFolder {
    int fd = -1;               // what files in it are opened in; -1 where they are opened by path
    void* listing = nullptr;   // the system's listing of it
    bool entryWaiting = false; // the opening has read the first entry already
};

// One entry of a listing: its name and, where the listing says, its kind. Valid until
// the next call of the walk's listing.
struct ListedEntry {
    const char* name = nullptr; // null: the listing has ended
    EntryKind kind = EntryKind::unknown;
    char room[1024] = {}; // the name, where the system gives it in another form
};

// A name where the walk stands: leaf in folder, whose path as shown is path; without a
// folder, a path named on the command line, whose last part is leaf. Where the system
// opens files by their path, path is the one it opens.
struct WalkName {
    const ListedFolder* folder = nullptr;
    const char* leaf = nullptr;
    const char* path = nullptr;
};

// The separator the walk puts between a folder's path and a name in it.
char pathSeparator();
// Where the last part of a path starts: after its last separator (or drive).
std::size_t lastPartAt(const char* path);

// What the name is now; through links if follow.
EntryFacts lookAt(const WalkName& name, bool follow);

// Opens the folder for listing, through a link only if follow (ELOOP otherwise), and says
// which folder it is. The opening may read the first entry into entry already.
Result openListing(const WalkName& name, bool follow, ListedFolder& folder, EntryFacts& facts,
                   ListedEntry& entry);
// The next entry into entry; its name is null at the end. "." and ".." are passed over.
Result nextEntry(ListedFolder& folder, ListedEntry& entry);
// Opens the folder that holds the path named, for the file there: where the file is
// opened by its path, nothing is opened.
Result openFolderOf(const char* path, ListedFolder& folder);
void closeListing(ListedFolder& folder);

// The name to open a file in the folder by: its leaf, or where the system opens files by
// their path, its path.
const char* openingName(const WalkName& name);

// Where a link to a file finally leads: that file's folder, opened, and the name to open
// the file in it by (see openingName), into target.
inline constexpr std::size_t linkTargetCapacity = 4096;
Result followLink(const WalkName& link, ListedFolder& folder, char (&target)[linkTargetCapacity]);
