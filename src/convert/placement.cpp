// The rules of putting an output in place, the same on every system: what is looked
// up, in which order, and what each refusal says. The calls are the system's part.
#include "convert/placement.hpp"

#include "base/scope_guard.hpp"
#include "convert/link_target.hpp"
#include "convert/swap.hpp"
#include "fatal/fatal.hpp"

namespace {

// Where the writing stands.
constexpr sig_atomic_t idle = 0;
constexpr sig_atomic_t writing = 1;
constexpr sig_atomic_t finished = 2; // put in place, or abandoned

bool mayNotWriteThere(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Fatal ends wait until the scope ends.
auto holdFatalEndsHere() {
    holdFatalEnds();
    return ScopeGuard([] { releaseFatalEnds(); });
}

// The copy as the system sees it, now, or where no one asks before the swap, as a
// regular file whose identity is looked up when a check needs it.
void knowCopy(Placement& placement, int fd, bool now) {
    if (now) {
        placement.file = identify(fd);
        return;
    }
    placement.file = FileIdentity{};
    placement.file.known = true;
    placement.file.kind = FileKind::regular;
    placement.fileLater = true;
}

// Aside, a file of exactly one link (or of any, when links may be split), in a folder
// where the run may replace it.
bool fitsAside(const Placement& placement, const PlacementOptions& options) {
    const FileIdentity& found = placement.found;
    if (isMissing(found)) return true;
    return isRegularFile(found) && !placement.throughLink &&
           (found.links == 1 || options.splitLinks) && mayReplaceName(placement.name, found);
}

// A file of several links, written in place, is written aside first and copied in.
bool copiedIn(const Placement& placement, int fd) {
    return isRegularFile(placement.found) && !placement.throughLink && placement.found.links > 1 &&
           fd >= 0;
}

// The file found stays open where it may: its attributes come from it.
void keepFound(Placement& placement, int& fd) {
    if (fd < 0) return;
    if (replacedFileMayStayOpen()) {
        placement.foundFd = fd;
    } else {
        // Opened only to look at: nothing was written to it.
        [[maybe_unused]] Result closed = closeFile(fd);
    }
    fd = -1;
}

void closeFound(Placement& placement) {
    if (placement.foundFd < 0) return;
    // Never written to: what closing it says matters no more.
    [[maybe_unused]] Result closed = closeFile(placement.foundFd);
    placement.foundFd = -1;
}

// Writes the complete copy into the file found, which keeps its names: room first, so
// that a full disk shows before any of its bytes change.
Result copyIn(Placement& placement, int fd, const Completion& completion) {
    FileIdentity now = identify(placement.foundFd);
    if (!now.known) return systemFailure(now.error);
    if (now.size != placement.found.size ||
        now.modified.seconds != placement.found.modified.seconds ||
        now.modified.nanoseconds != placement.found.modified.nanoseconds)
        return refusal(changedWhileConverted);
    auto held = holdFatalEndsHere();
    placement.copyStarted = true;
    Result copied = copyContent(fd, placement.foundFd);
    if (copied && completion.durable) copied = syncFile(placement.foundFd);
    if (!copied) return copied;
    placement.file = identify(placement.foundFd);
    placement.stage = finished;
    // Unnamed, it goes when it is closed; a hidden name goes now.
    [[maybe_unused]] Result discarded = discardAside(placement.name, placement.aside, fd);
    Result closed = closeFile(placement.foundFd);
    placement.foundFd = -1;
    return closed;
}

Result openInPlace(Placement& placement, const PlacementOptions& options, int& fd) {
    if (isMissing(placement.found)) {
        Result created = createInPlace(placement.name, options.newMode, fd);
        if (!created) return created;
        placement.created = true;
        placement.file = identify(fd);
    } else {
        // Emptying an empty file is skipped: ext4 would then flush the file at close.
        if (isRegularFile(placement.found) && placement.found.size > 0) {
            Result emptied = emptyFile(fd);
            if (!emptied) return emptied;
        }
        placement.file = placement.found;
    }
    placement.way = PlacementWay::inPlace;
    placement.stage = writing;
    return succeeded;
}

void startPlacement(Placement& placement) {
    placement.stage = idle;
    placement.way = PlacementWay::undecided;
    placement.throughLink = false;
    placement.created = false;
    placement.displacedLeft = false;
    placement.copyKept = false;
    placement.copyStarted = false;
    placement.fileLater = false;
    placement.madeWith = -1;
    placement.foundFd = -1;
    placement.held = nullptr;
    placement.aside.unnamed = false;
    placement.aside.named = 0;
}

} // namespace

Result findReplaced(Placement& placement, const char* path, const OpenedName* shared,
                    const FileIdentity& read) {
    startPlacement(placement);
    Result opened = openFolder(placement.name, path, shared);
    if (!opened) return opened;
    placement.found = read;
    return succeeded;
}

FileMatch compareFiles(const FileIdentity& a, const FileIdentity& b) {
    if (!a.known || !b.known) return FileMatch::cannotTell;
    if (a.device == b.device && a.inode == b.inode) return FileMatch::same;
    if (a.inode == b.inode && a.size == b.size && a.modified.seconds == b.modified.seconds &&
        a.modified.nanoseconds == b.modified.nanoseconds)
        return FileMatch::cannotTell;
    return FileMatch::different;
}

Result findPlacement(Placement& placement, const char* path, const OpenedName* shared,
                     const PlacementOptions& options, int& fd) {
    fd = -1;
    startPlacement(placement);
    Result opened = openFolder(placement.name, path, shared);
    if (!opened) return opened;
    placement.found = lookUp(placement.name, placement.name.leaf, false);
    if (!placement.found.known) return systemFailure(placement.found.error);
    if (placement.found.kind == FileKind::missing) return succeeded;
    if (placement.found.kind == FileKind::folder) return systemFailure(EISDIR);
    placement.throughLink = placement.found.kind == FileKind::link;
    // Replaced aside or not at all: it need not be writable, and is not opened.
    if (!options.inPlaceAllowed) {
        if (placement.throughLink)
            placement.found = lookUp(placement.name, placement.name.leaf, true);
        return placement.found.known ? succeeded : systemFailure(placement.found.error);
    }
    // Through a link, the file it leads to is written aside in that file's own folder.
    if (placement.throughLink) {
        Result followed = followLinks(placement);
        // Where that path cannot be told, written through the link in place.
        if (!followed && followed.error != unsupported) return followed;
        if (followed) {
            placement.throughLink = false;
            if (placement.found.kind == FileKind::missing) return succeeded;
            if (placement.found.kind == FileKind::folder) return systemFailure(EISDIR);
        }
    }
    Result existing = openExisting(placement.name, placement.throughLink, options.newMode, fd);
    if (!existing) return existing;
    // The file held open is the one found, whatever the name led to a moment before.
    placement.found = identify(fd);
    return succeeded;
}

Result openPlacement(Placement& placement, const PlacementOptions& options, int& fd) {
    auto held = holdFatalEndsHere();
    placement.attributesOptional = options.attributesOptional;
    if (fitsAside(placement, options)) {
        bool replacing = !isMissing(placement.found);
        int aside = -1;
        // A copy that replaces a file takes that file's mode under a hidden name only
        // once it is complete; unnamed, no one else can open it, and it has the
        // permission bits at once (the set-id ones come last, after the owner).
        unsigned mode = replacing ? placement.found.mode & 0777 : options.newMode;
        Result created = createAside(placement.name, mode, replacing ? 0600 : options.newMode,
                                     placement.aside, aside);
        if (created) {
            keepFound(placement, fd);
            fd = aside;
            placement.way = replacing ? PlacementWay::asideReplacing : PlacementWay::asideNew;
            placement.madeWith = placement.aside.unnamed ? static_cast<int>(mode) : -1;
            knowCopy(placement, fd, options.copyLooked);
            placement.stage = writing;
            return succeeded;
        }
        if (!options.inPlaceAllowed || !mayNotWriteThere(created.error)) return created;
    } else if (!options.inPlaceAllowed) {
        return refusal("it cannot be written aside");
    } else if (copiedIn(placement, fd)) {
        int aside = -1;
        Result created = createAside(placement.name, 0600, 0600, placement.aside, aside);
        if (created) {
            placement.foundFd = fd;
            fd = aside;
            placement.way = PlacementWay::asideCopiedIn;
            placement.madeWith = -1;
            knowCopy(placement, fd, true);
            placement.stage = writing;
            return succeeded;
        }
        if (!mayNotWriteThere(created.error)) return created;
    }
    return openInPlace(placement, options, fd);
}

Result completePlacement(Placement& placement, int fd, const Completion& completion) {
    if (placement.stage != writing) return refusal("it was not written");
    if (placement.way == PlacementWay::inPlace) {
        placement.stage = finished;
        return succeeded;
    }
    if (placement.way == PlacementWay::asideCopiedIn) return copyIn(placement, fd, completion);
    bool replacing = placement.way == PlacementWay::asideReplacing;
    Settling settling;
    if (replacing) {
        settling.replaced = &placement.found;
        settling.from = placement.held != nullptr ? *placement.held : placement.foundFd;
        settling.name = &placement.name;
        settling.madeWith = placement.madeWith;
    }
    settling.keepTimes = completion.keepTimes;
    settling.attributesOptional = placement.attributesOptional;
    Result settled = settleAside(fd, settling);
    if (!settled) return settled;
    auto held = holdFatalEndsHere();
    Result placed = replacing ? swapIn(placement, fd, completion.written)
                              : linkAside(placement.name, placement.aside, fd, placement.name.leaf);
    closeFound(placement);
    if (placed) {
        placement.stage = finished;
        return succeeded;
    }
    if (!replacing && placed.error == EEXIST) return refusal("its name was taken meanwhile");
    return placed;
}

Result syncPlacement(const Placement& placement) {
    return syncFolder(placement.name);
}

Abandoned abandonPlacement(Placement& placement, int fd) {
    auto held = holdFatalEndsHere();
    if (placement.stage != writing) return Abandoned::nothing;
    placement.stage = finished;
    if (placement.way == PlacementWay::asideCopiedIn && placement.copyStarted) {
        // Stopped while it was copied in: emptied, as a file written in place would be.
        bool emptied = emptyFile(placement.foundFd).ok();
        [[maybe_unused]] Result discarded = discardAside(placement.name, placement.aside, fd);
        closeFound(placement);
        return emptied ? Abandoned::emptied : Abandoned::notRemoved;
    }
    if (placement.way != PlacementWay::inPlace) {
        closeFound(placement);
        // A copy kept for another program's writes was named by the refusal.
        if (!discardAside(placement.name, placement.aside, fd)) return Abandoned::leftover;
        return placement.way == PlacementWay::asideNew ? Abandoned::notWritten
                                                       : Abandoned::leftAsItWas;
    }
    if (!isRegularFile(placement.file)) return Abandoned::nothing;
    // Only a file this run made, still under its name and nowhere else, is removed.
    if (placement.created && !placement.throughLink) {
        FileIdentity now = lookUp(placement.name, placement.name.leaf, false);
        if (isRegularFile(now) && sameFile(now, placement.file) && now.links == 1 &&
            removeName(placement.name, placement.name.leaf))
            return Abandoned::removed;
    }
    return emptyFile(fd) ? Abandoned::emptied : Abandoned::notRemoved;
}
