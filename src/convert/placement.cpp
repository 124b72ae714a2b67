// The rules of putting an output in place, the same on every system: what is looked
// up, in which order, and what each refusal says. The calls are the system's part.
#include "convert/placement.hpp"

#include "base/scope_guard.hpp"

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

// Aside, a file of exactly one link (or of any, when links may be split), in a folder
// where the run may replace it.
bool fitsAside(const Placement& placement, const PlacementOptions& options) {
    const FileIdentity& found = placement.found;
    if (isMissing(found)) return true;
    return isRegularFile(found) && !placement.throughLink &&
           (found.links == 1 || options.splitLinks) && mayReplaceName(placement.name, found);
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

// Swaps the copy in for the file found at the start, and takes that file out: the
// name is checked, the names are swapped, and what was swapped out is checked again,
// so that a file that took the name meanwhile is put back, never removed.
Result swapIn(Placement& placement, int fd) {
    const OpenedName& name = placement.name;
    FileIdentity now = lookUp(name, name.leaf, false);
    if (!now.known) return refusal("its name cannot be checked", now.error);
    if (now.kind == FileKind::missing) return refusal("it was removed meanwhile");
    if (!sameFile(now, placement.found)) return refusal("its name now leads to another file");
    Result named = nameAside(name, placement.aside, fd);
    if (!named) return named;
    Result swapped = exchangeNames(name, placement.aside.hidden, name.leaf);
    if (swapped.error == unsupported) {
        // Checked a moment before, as closely as such a file system allows.
        swapped = renameName(name, placement.aside.hidden, name.leaf, true);
        if (swapped) placement.aside.named = 0;
        return swapped;
    }
    if (!swapped) return swapped;
    FileIdentity displaced = lookUp(name, placement.aside.hidden, false);
    if (!sameFile(displaced, placement.found)) {
        // Another file took the name between the check and the swap: it goes back.
        if (exchangeNames(name, placement.aside.hidden, name.leaf))
            return refusal("its name now leads to another file");
        placement.aside.named = 0;
        placement.displacedLeft = true; // never lost: at the hidden name
        return succeeded;
    }
    placement.aside.named = 0; // the hidden name leads to the old file now
    if (!removeName(name, placement.aside.hidden)) placement.displacedLeft = true;
    return succeeded;
}

} // namespace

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
    placement.stage = idle;
    placement.way = PlacementWay::undecided;
    placement.throughLink = false;
    placement.created = false;
    placement.displacedLeft = false;
    placement.aside.unnamed = false;
    placement.aside.named = 0;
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
    Result existing = openExisting(placement.name, placement.throughLink, options.newMode, fd);
    if (!existing) return existing;
    // The file held open is the one found, whatever the name led to a moment before.
    placement.found = identify(fd);
    return succeeded;
}

Result openPlacement(Placement& placement, const PlacementOptions& options, int& fd) {
    auto held = holdFatalEndsHere();
    if (fitsAside(placement, options)) {
        bool replacing = !isMissing(placement.found);
        int aside = -1;
        // A copy that replaces a file takes that file's mode only once it is complete.
        Result created =
            createAside(placement.name, replacing ? 0600 : options.newMode, placement.aside, aside);
        if (created) {
            if (fd >= 0) {
                // Opened only to look at: nothing was written to it.
                [[maybe_unused]] Result closed = closeFile(fd);
            }
            fd = aside;
            placement.way = replacing ? PlacementWay::asideReplacing : PlacementWay::asideNew;
            placement.file = identify(fd);
            placement.stage = writing;
            return succeeded;
        }
        if (!options.inPlaceAllowed || !mayNotWriteThere(created.error)) return created;
    } else if (!options.inPlaceAllowed) {
        return refusal("it cannot be written aside");
    }
    return openInPlace(placement, options, fd);
}

Result completePlacement(Placement& placement, int fd, bool keepTimes) {
    if (placement.stage != writing) return refusal("it was not written");
    if (placement.way == PlacementWay::inPlace) {
        placement.stage = finished;
        return succeeded;
    }
    bool replacing = placement.way == PlacementWay::asideReplacing;
    Result settled = settleAside(fd, replacing ? &placement.found : nullptr, keepTimes);
    if (!settled) return settled;
    auto held = holdFatalEndsHere();
    Result placed = replacing ? swapIn(placement, fd)
                              : linkAside(placement.name, placement.aside, fd, placement.name.leaf);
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
    // A clean-up on another thread waits for the step under way to end.
    waitForReleasedFatalEnds();
    auto held = holdFatalEndsHere();
    if (placement.stage != writing) return Abandoned::nothing;
    placement.stage = finished;
    if (placement.way != PlacementWay::inPlace) {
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
