// The rules of the swap, the same on every system: what is checked before it, after it
// and once the file swapped out is removed, and how the name goes back to that file
// when another program wrote to it meanwhile.
#include "convert/swap.hpp"

#include "convert/restore.hpp"

namespace {

bool sameTime(const FileTime& a, const FileTime& b) {
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

bool later(const FileTime& a, const FileTime& b) {
    return a.seconds > b.seconds || (a.seconds == b.seconds && a.nanoseconds > b.nanoseconds);
}

// Its data is not what it was: its size or its time of last change. Its status time
// only where asked, since a rename sets that too.
bool changedSince(const FileIdentity& now, const FileIdentity& was, bool statusToo) {
    return now.size != was.size || !sameTime(now.modified, was.modified) ||
           (statusToo && !sameTime(now.changed, was.changed));
}

// The copy had the name from `since` on: another program may have written to it there.
bool copyTouched(const FileIdentity& copy, const Placement& placement, std::uint64_t written,
                 const FileTime& since) {
    return !sameFile(copy, placement.file) || static_cast<std::uint64_t>(copy.size) != written ||
           later(copy.modified, since);
}

// The name leads to the copy again, the hidden name to the copy from `since` on: the
// copy goes, unless it was written to while it had the name.
Result dropCopy(Placement& placement, int copyFd, std::uint64_t written, const FileTime& since) {
    const OpenedName& name = placement.name;
    placement.aside.named = 0;
    if (placement.fileLater) {
        placement.file = identify(copyFd);
        placement.fileLater = false;
    }
    FileIdentity copy = lookUp(name, placement.aside.hidden, false);
    if (copyTouched(copy, placement, written, since) || !removeName(name, placement.aside.hidden))
        placement.copyKept = true;
    return refusal(placement.copyKept ? changedAndCopyKept : changedWhileConverted);
}

// The file swapped out changed after the check before the swap: it goes back under its
// name, and the copy out.
Result takeBack(Placement& placement, int copyFd, std::uint64_t written, const FileTime& since) {
    const OpenedName& name = placement.name;
    if (!exchangeNames(name, placement.aside.hidden, name.leaf)) {
        // The copy stays, and the file with its late write is not lost: it is named.
        placement.aside.named = 0;
        placement.displacedLeft = true;
        return succeeded;
    }
    return dropCopy(placement, copyFd, written, since);
}

// The file swapped out is removed: the descriptor the caller holds tells whether it was
// written to until then. If so, a copy of it goes back under the name.
Result checkRemoved(Placement& placement, int copyFd, std::uint64_t written,
                    const FileTime* since) {
    int held = placement.held != nullptr ? *placement.held : -1;
    if (held < 0) return succeeded;
    FileIdentity after = identify(held);
    if (!after.known || !changedSince(after, placement.found, false)) return succeeded;
    const OpenedName& name = placement.name;
    int fd = -1;
    Result put = copyAside(name, held, after, placement.aside, fd);
    if (put) put = nameAside(name, placement.aside, fd);
    if (put) {
        Result swapped = exchangeNames(name, placement.aside.hidden, name.leaf);
        if (swapped) {
            // Without the moment of the first swap, any write to the copy is taken as not ours.
            put = dropCopy(placement, copyFd, written, since != nullptr ? *since : FileTime{});
        } else if (swapped.error == unsupported) {
            // The copy under the name goes as the rename replaces it.
            put = renameName(name, placement.aside.hidden, name.leaf, true);
            if (put) {
                placement.aside.named = 0;
                put = refusal(changedWhileConverted);
            }
        } else {
            put = swapped;
        }
    }
    if (fd >= 0) {
        if (placement.aside.named != 0) {
            [[maybe_unused]] Result discarded = discardAside(name, placement.aside, fd);
        }
        [[maybe_unused]] Result closed = closeFile(fd);
    }
    if (put.is(changedWhileConverted) || put.is(changedAndCopyKept)) return put;
    // Its late write is only in what the caller holds.
    return refusal("it changed while it was converted and could not be put back", put.error);
}

} // namespace

Result swapIn(Placement& placement, int fd, std::uint64_t written) {
    const OpenedName& name = placement.name;
    const FileIdentity& found = placement.found;
    FileIdentity now = lookUp(name, name.leaf, false);
    if (!now.known) return refusal("its name cannot be checked", now.error);
    if (now.kind == FileKind::missing) return refusal("it was removed meanwhile");
    if (!sameFile(now, found)) return refusal("its name now leads to another file");
    // Its status only here, since the swap sets it; a file of several links changes its
    // status when another of its names is replaced.
    // A file held since it was read is compared with what was read.
    if (changedSince(now, found, found.links == 1))
        return refusal(placement.held != nullptr ? changedWhileRead : changedWhileConverted);
    Result named = nameAside(name, placement.aside, fd);
    if (!named) return named;
    Result swapped = exchangeNames(name, placement.aside.hidden, name.leaf);
    if (swapped.error == unsupported) {
        // Checked a moment before, as closely as such a file system allows.
        swapped = renameName(name, placement.aside.hidden, name.leaf, true);
        if (!swapped) return swapped;
        placement.aside.named = 0;
        return checkRemoved(placement, fd, written, nullptr);
    }
    if (!swapped) return swapped;
    FileIdentity displaced = lookUp(name, placement.aside.hidden, false);
    if (!sameFile(displaced, found)) {
        // Another file took the name between the check and the swap: it goes back.
        if (exchangeNames(name, placement.aside.hidden, name.leaf))
            return refusal("its name now leads to another file");
        placement.aside.named = 0;
        placement.displacedLeft = true; // never lost: at the hidden name
        return succeeded;
    }
    // The swap set its status time, and the copy's, to the moment the names changed.
    if (changedSince(displaced, found, false))
        return takeBack(placement, fd, written, displaced.changed);
    placement.aside.named = 0; // the hidden name leads to the old file now
    if (!removeName(name, placement.aside.hidden)) {
        placement.displacedLeft = true;
        return succeeded;
    }
    return checkRemoved(placement, fd, written, &displaced.changed);
}
