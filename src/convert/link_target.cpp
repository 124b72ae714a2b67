// An output named through a symbolic link: the links followed, one by one, to the
// file they lead to, which is then written aside in its own folder.
#include "convert/link_target.hpp"

#include <cstring>

// Walks the links by hand, at most 40, and compares the end with what the system finds through the
// name. Only on a match do placement.name and found change. On unsupported, findPlacement
// therefore still has the link's own name to write through.
Result followLinks(Placement& placement) {
    FileIdentity through = lookUp(placement.name, placement.name.leaf, true);
    if (!isRegularFile(through) && !isMissing(through)) return systemFailure(unsupported);
    OpenedName next;
    const OpenedName* at = &placement.name;
    for (int hop = 0; hop < 40; ++hop) {
        char target[4096];
        Result read = readLink(*at, target);
        char path[sizeof placement.targetPath];
        // An absolute target drops the link's folder: "out/a" with folderLength 4 and target
        // "../b" gives "out/../b".
        std::size_t folder = target[0] == '/' ? 0 : at->folderLength;
        std::size_t length = read ? std::strlen(target) : 0;
        if (read && folder + length >= sizeof path) read = systemFailure(ENAMETOOLONG);
        if (read) {
            // From the second hop on, at is next itself, so its path is copied before next is
            // closed.
            std::memcpy(path, at->path, folder);
            std::memcpy(path + folder, target, length + 1);
            closeFolder(next);
            std::memcpy(placement.targetPath, path, folder + length + 1);
            read = openFolder(next, placement.targetPath, nullptr);
        }
        if (!read) {
            closeFolder(next);
            return read;
        }
        at = &next;
        FileIdentity found = lookUp(next, next.leaf, false);
        if (found.known && found.kind == FileKind::link) continue;
        if (!(isMissing(found) && isMissing(through)) && !sameFile(found, through)) break;
        closeFolder(placement.name);
        // The open folder passes to placement.name, so next is not closed here.
        placement.name = next;
        placement.found = found;
        return succeeded;
    }
    closeFolder(next);
    return systemFailure(unsupported);
}
