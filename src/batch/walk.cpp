// The walk's rules, the same on every system: what a path named and each entry below it
// become (a file to convert, a line that says why not, a folder to enter, nothing), what
// is a loop, the one-file-system rule. The listing is the system's part.
#include "batch/walk.hpp"

#include "base/scope_guard.hpp"
#include "batch/listing.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The longest path the walk names, as the jobs' lines can show it.
constexpr std::size_t pathCapacity = 4096;

struct FolderId {
    std::uint64_t device;
    std::uint64_t inode;
};

// A folder open for the files in it, and which opening it is.
struct Opened {
    ListedFolder folder;
    std::uint64_t serial = 0;
};

struct Walk {
    const WalkRules& rules;
    FoundSink sink;
    void* context;
    const std::atomic<bool>& stop;
    // The path of what is met, as shown: room for one name more than fits, so that a
    // path too long is still named whole in its line.
    char path[pathCapacity + sizeof ListedEntry::room + 1] = {};
    std::uint64_t rootDevice = 0;
    std::size_t below = 0;                // where the path below the folder named begins in path
    std::vector<FolderId> ancestors = {}; // the folders being walked, for loops through links
    std::uint64_t lastSerial = 0;
    ListedEntry entry = {};               // of the folder being listed
    char target[linkTargetCapacity] = {}; // where a followed link leads
};

void emit(Walk& walk, const char* path, FoundKind kind, const FileResult& result) {
    Found found;
    found.kind = kind;
    found.path = path;
    found.result = result;
    walk.sink(walk.context, found);
}

void emitSkipped(Walk& walk, SkipReason reason) {
    emit(walk, walk.path, FoundKind::skipped, skippedBecause(reason));
}

// context is a constant text: the line is written after the listing has moved on.
void emitFailed(Walk& walk, const char* context, int error) {
    emit(walk, walk.path, FoundKind::failed, failedWith(context, systemFailure(error)));
}

void emitFile(Walk& walk, const Opened& in, const char* openAs) {
    Found found;
    found.path = walk.path;
    found.leaf = openAs;
    found.folderFd = in.folder.fd;
    found.folderSerial = in.serial;
    walk.sink(walk.context, found);
}

// What a link that leads nowhere says when it is followed.
bool leadsNowhere(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

void meet(Walk& walk, const WalkName& name, const Opened* in, EntryKind kind, std::size_t length,
          bool named);

bool takesFile(const Walk& walk, const WalkName& name) {
    return fileSelected(walk.rules, name.leaf, name.path + walk.below);
}

bool takesFolder(const Walk& walk, const WalkName& name) {
    return folderSelected(walk.rules, name.leaf, name.path + walk.below);
}

// Lists the open folder, whose path is walk.path[0, length), meeting each entry.
void list(Walk& walk, Opened& opened, std::size_t length) {
    // A path that ends in a separator (a root, a drive) takes no other.
    bool separate = length > 0 && lastPartAt(walk.path) != length;
    while (!walk.stop.load(std::memory_order_relaxed)) {
        Result read = nextEntry(opened.folder, walk.entry);
        walk.path[length] = '\0';
        if (!read) {
            emitFailed(walk, "cannot read folder", read.error);
            return;
        }
        if (walk.entry.name == nullptr) return;
        std::size_t nameLength = std::strlen(walk.entry.name);
        std::size_t at = length;
        if (separate) walk.path[at++] = pathSeparator();
        if (nameLength >= sizeof walk.path - at) nameLength = sizeof walk.path - at - 1;
        std::memcpy(walk.path + at, walk.entry.name, nameLength);
        walk.path[at + nameLength] = '\0';
        if (at + nameLength >= pathCapacity) {
            emitFailed(walk, nullptr, ENAMETOOLONG);
            continue;
        }
        // The leaf is the path's own copy: a folder met below lists into walk.entry.
        WalkName name{&opened.folder, walk.path + at, walk.path};
        meet(walk, name, &opened, walk.entry.kind, at + nameLength, false);
    }
}

// Enters a folder: a path named (a root) or an entry found under one.
void enter(Walk& walk, const WalkName& name, std::size_t length, bool root, bool linked) {
    Opened opened;
    EntryFacts facts;
    Result result = openListing(name, linked, opened.folder, facts, walk.entry);
    if (!result) {
        // A link since it was listed, or gone: as it is now.
        if (result.error == ELOOP && !linked)
            emitSkipped(walk, SkipReason::symbolicLink);
        else if (result.error != ENOENT)
            emitFailed(walk, "cannot open folder", result.error);
        return;
    }
    ScopeGuard closing([&opened] { closeListing(opened.folder); });
    if (root) {
        walk.below = length + (length > 0 && lastPartAt(walk.path) != length ? 1 : 0);
        walk.rootDevice = facts.device;
        walk.ancestors.clear();
    } else if (walk.rules.oneFileSystem && facts.device != walk.rootDevice) {
        emitSkipped(walk, SkipReason::otherFileSystem);
        return;
    }
    for (const FolderId& above : walk.ancestors) {
        if (above.device == facts.device && above.inode == facts.inode) {
            emitSkipped(walk, SkipReason::loop);
            return;
        }
    }
    walk.ancestors.push_back({facts.device, facts.inode});
    opened.serial = ++walk.lastSerial;
    list(walk, opened, length);
    walk.ancestors.pop_back();
}

// A folder, or with links followed one that a link leads to. One named is walked
// whatever --exclude says, and only with -r.
void meetFolder(Walk& walk, const WalkName& name, std::size_t length, bool named, bool linked) {
    if (named) {
        if (!walk.rules.recursive) {
            emitSkipped(walk, SkipReason::folder);
            return;
        }
    } else if (!takesFolder(walk, name)) {
        return;
    }
    enter(walk, name, length, named, linked);
}

// A regular file: converted where it is, in the folder listed or, for one named, in the
// folder its path names.
void meetFile(Walk& walk, const WalkName& name, const Opened* in) {
    if (leftBehind(walk.rules, name.leaf, name.path + walk.below)) {
        emitSkipped(walk, SkipReason::leftover);
        return;
    }
    if (!takesFile(walk, name)) return;
    if (in != nullptr) {
        emitFile(walk, *in, openingName(name));
        return;
    }
    Opened opened;
    Result result = openFolderOf(name.path, opened.folder);
    if (!result) {
        emitFailed(walk, "cannot open its folder", result.error);
        return;
    }
    opened.serial = ++walk.lastSerial;
    WalkName there{&opened.folder, name.leaf, name.path};
    emitFile(walk, opened, openingName(there));
    closeListing(opened.folder);
}

// A link: taken for what it leads to. Unfollowed, it is said where that would be taken
// (a folder as a folder, anything else as a file); followed, a folder is entered and a
// file is converted where it is, under its own name, while the line names the link.
void meetLink(Walk& walk, const WalkName& name, std::size_t length, bool named) {
    EntryFacts target = lookAt(name, true);
    if (!walk.rules.followSymlinks) {
        bool taken = target.kind == EntryKind::folder ? named || takesFolder(walk, name)
                                                      : takesFile(walk, name);
        if (taken) emitSkipped(walk, SkipReason::symbolicLink);
        return;
    }
    if (target.kind == EntryKind::folder) {
        meetFolder(walk, name, length, named, true);
        return;
    }
    if (!takesFile(walk, name)) return;
    if (target.kind == EntryKind::unknown) {
        if (leadsNowhere(target.error))
            emitSkipped(walk, SkipReason::symbolicLink); // only a link
        else
            emitFailed(walk, "cannot follow the link", target.error);
        return;
    }
    if (target.kind != EntryKind::regular) {
        emitSkipped(walk, SkipReason::notRegular);
        return;
    }
    Opened opened;
    Result followed = followLink(name, opened.folder, walk.target);
    if (!followed) {
        emitFailed(walk, "cannot follow the link", followed.error);
        return;
    }
    opened.serial = ++walk.lastSerial;
    emitFile(walk, opened, walk.target);
    closeListing(opened.folder);
}

// An entry listed in `in`, or a path named (`in` null): what it is decides what becomes
// of it. The listing may not say what an entry is; the system is asked then.
void meet(Walk& walk, const WalkName& name, const Opened* in, EntryKind kind, std::size_t length,
          bool named) {
    if (kind == EntryKind::unknown) {
        EntryFacts facts = lookAt(name, false);
        if (facts.kind == EntryKind::unknown) {
            // Gone since it was listed: nothing to say.
            if (facts.error != ENOENT) emitFailed(walk, nullptr, facts.error);
            return;
        }
        kind = facts.kind;
    }
    switch (kind) {
    case EntryKind::folder:
        meetFolder(walk, name, length, named, false);
        break;
    case EntryKind::regular:
        meetFile(walk, name, in);
        break;
    case EntryKind::link:
        meetLink(walk, name, length, named);
        break;
    case EntryKind::other:
    case EntryKind::unknown:
        if (takesFile(walk, name)) emitSkipped(walk, SkipReason::notRegular);
        break;
    }
}

void walkNamed(Walk& walk, const char* named) {
    const std::vector<const char*>* unmatched = walk.rules.unmatched;
    if (unmatched != nullptr &&
        std::find(unmatched->begin(), unmatched->end(), named) != unmatched->end()) {
        emit(walk, named, FoundKind::failed,
             failedWith(nullptr, refusal("no file or folder matches it")));
        return;
    }
    std::size_t length = std::strlen(named);
    if (length >= pathCapacity) {
        emit(walk, named, FoundKind::failed, failedWith(nullptr, systemFailure(ENAMETOOLONG)));
        return;
    }
    std::memcpy(walk.path, named, length + 1);
    walk.below = 0; // a path named is matched as it is written
    WalkName name{nullptr, walk.path + lastPartAt(walk.path), walk.path};
    EntryFacts facts = lookAt(name, false);
    if (facts.kind == EntryKind::unknown) {
        emitFailed(walk, nullptr, facts.error);
        return;
    }
    meet(walk, name, nullptr, facts.kind, length, true);
}

} // namespace

void walkPaths(const WalkRules& rules, const std::vector<const char*>& paths, FoundSink sink,
               void* context, const std::atomic<bool>& stop) {
    Walk walk{rules, sink, context, stop};
    for (const char* named : paths) {
        if (stop.load(std::memory_order_relaxed)) break;
        walkNamed(walk, named);
    }
}
