// The checks before the input is deleted and the order of its checked rename, the
// same on every system.
#include "convert/removal.hpp"

#include "base/scope_guard.hpp"
#include "convert/restore.hpp"
#include "fatal/fatal.hpp"

#include <cstring>

namespace {

bool sameTime(const FileTime& a, const FileTime& b) {
    return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

// Data added or changed while it was read, or while the output was synced, is in no
// copy. Its change time moves with its own rename, so that is compared only before.
bool unchanged(const FileIdentity& now, const InputStream& input, bool statusToo) {
    return static_cast<std::uint64_t>(now.size) == input.position &&
           sameTime(now.modified, input.opened.modified) &&
           (!statusToo || sameTime(now.changed, input.opened.changed));
}

Result checkInput(const InputStream& input, const FileIdentity& now) {
    if (!input.opened.known) return refusal("it could not be identified", input.opened.error);
    if (now.kind == FileKind::link) return refusal("it is a symbolic link");
    if (!isRegularFile(now)) return refusal("it is not a regular file");
    if (!sameFile(now, input.opened)) return refusal("its name now leads to another file");
    if (!unchanged(now, input, true)) return refusal("it changed while it was read");
    return succeeded;
}

Result checkOutput(const OutputStream& output) {
    const Placement& place = output.place;
    if (!isRegularFile(place.file)) return refusal("the output is not a regular file");
    if (!sameFile(lookUpFolderAgain(place.name), place.name.folder))
        return refusal("the output's folder is no longer under its name");
    // Followed through links, but a file whose last name is gone (one reached through
    // /dev/stdout, say) is no copy.
    FileIdentity copy = lookUp(place.name, place.name.leaf, true);
    if (!sameFile(copy, place.file) || copy.links == 0)
        return refusal("the output is no longer under its name");
    if (static_cast<std::uint64_t>(copy.size) != output.written)
        return refusal("the output no longer holds what was written");
    if (!output.synced) return refusal("the output's folder cannot be synced", output.synced.error);
    return succeeded;
}

// Where it stays, for the refusal to name.
Result keptUnder(InputStream& input, const char (&hidden)[hiddenNameCapacity], const Result& why) {
    std::memcpy(input.keptAs, hidden, sizeof hidden);
    return why;
}

// Written to after the last look and before its removal: a copy of what it holds now
// goes back under its name, or, should that be taken meanwhile, under a hidden one.
Result putBack(InputStream& input, int fd, const FileIdentity& now) {
    const OpenedName& name = input.name;
    Aside aside;
    int copy = -1;
    Result put = copyAside(name, fd, now, aside, copy);
    if (!put)
        return refusal("it changed while it was converted and could not be put back", put.error);
    ScopeGuard closing([copy] { [[maybe_unused]] Result closed = closeFile(copy); });
    put = linkAside(name, aside, copy, name.leaf);
    if (put) return refusal(changedWhileConverted);
    if (put.error == EEXIST && nameAside(name, aside, copy))
        return keptUnder(input, aside.hidden,
                         refusal("it changed while it was converted; its name was taken "
                                 "meanwhile, and it is kept as "));
    [[maybe_unused]] Result discarded = discardAside(name, aside, copy);
    return refusal("it changed while it was converted and could not be put back", put.error);
}

} // namespace

Result deleteInput(InputStream& input, const OutputStream& output) {
    const OpenedName& name = input.name;
    FileIdentity now = lookUp(name, name.leaf, false);
    if (!now.known) return refusal("its name cannot be checked", now.error);
    // Someone removed it meanwhile: gone as asked.
    if (now.kind == FileKind::missing) return succeeded;
    Result allowed = checkInput(input, now);
    if (allowed) allowed = checkOutput(output);
    if (!allowed) return allowed;

    // A fatal end between the renames would leave the input under the hidden name.
    holdFatalEnds();
    ScopeGuard release([] { releaseFatalEnds(); });
    char hidden[hiddenNameCapacity];
    makeHiddenName(hidden);
    Result moved = renameName(name, name.leaf, hidden, false);
    if (!moved) return moved.error == ENOENT ? succeeded : moved;
    FileIdentity taken = lookUp(name, hidden, false);
    if (isRegularFile(taken) && sameFile(taken, input.opened) && unchanged(taken, input, false)) {
        // Held open across its removal: a write that reached it until then is seen.
        int fd = -1;
        Result opened = openHiddenToRead(name, hidden, fd);
        if (!opened) {
            if (renameName(name, hidden, name.leaf, false))
                return refusal("it could not be opened again", opened.error);
            return keptUnder(input, hidden,
                             refusal("it could not be opened again; it is kept as "));
        }
        ScopeGuard closing([fd] { [[maybe_unused]] Result closed = closeFile(fd); });
        Result removed = removeName(name, hidden);
        if (!removed) {
            if (renameName(name, hidden, name.leaf, false)) return removed;
            return keptUnder(input, hidden,
                             refusal("it could not be removed and is kept as ", removed.error));
        }
        FileIdentity after = identify(fd);
        if (after.known && !unchanged(after, input, false)) return putBack(input, fd, after);
        // Not checked: should the deletion be lost in a crash, both files are there.
        [[maybe_unused]] Result synced = syncFolder(name);
        return succeeded;
    }
    // Another file came under the name between the check and the rename.
    if (!renameName(name, hidden, name.leaf, false))
        return keptUnder(input, hidden, refusal("its name was taken meanwhile; it is kept as "));
    return sameFile(taken, input.opened) ? refusal("it changed while it was read")
                                         : refusal("its name now leads to another file");
}
