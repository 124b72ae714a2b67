// A copy made to put a file back, the same on every system: what it holds first, then
// what it keeps of the file, so that its times are the file's own.
#include "convert/restore.hpp"

Result copyAside(const OpenedName& name, int from, const FileIdentity& now, Aside& aside, int& fd) {
    Result made = createAside(name, 0600, 0600, aside, fd);
    if (!made) return made;
    // Its data matters more than an attribute this run may not set.
    Settling settling;
    settling.replaced = &now;
    settling.from = from;
    settling.keepTimes = true;
    settling.attributesOptional = true;
    made = copyContent(from, fd);
    if (made) made = settleAside(fd, settling);
    if (made) return succeeded;
    [[maybe_unused]] Result discarded = discardAside(name, aside, fd);
    [[maybe_unused]] Result closed = closeFile(fd);
    fd = -1;
    return made;
}
