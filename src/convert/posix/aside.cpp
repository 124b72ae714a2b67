// The copy aside on POSIX: an unnamed file where the file system makes one, else one
// under a fresh hidden name, linked in by its descriptor.
#include "convert/files.hpp"
#include "convert/posix/attributes.hpp"
#include "convert/posix/system.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives an unnamed file the name leaf; EEXIST when it is taken. Through the file
// itself where the system lets us, else through the name /proc shows for it.
Result linkUnnamed(int folder, int fd, const char* leaf) {
#if defined(AT_EMPTY_PATH)
    if (::linkat(fd, "", folder, leaf, AT_EMPTY_PATH) == 0) return succeeded;
    // Refused without the right to follow any descriptor (before Linux 6.10).
    if (errno != ENOENT && errno != EPERM) return systemFailure(errno);
#endif
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return outcome(::linkat(AT_FDCWD, path, folder, leaf, AT_SYMLINK_FOLLOW));
}

// The ids and the umask a new file of this process gets, which it never changes: asked
// once, by the first thread to need them (without a guarded static, which would need
// the C++ runtime). The umask is read where the system shows it, since setting it to
// read it would change it for the other threads meanwhile.
struct Creator {
    bool known = false;
    uid_t user = 0;
    gid_t group = 0;
    unsigned umask = 0;
};

unsigned readUmask(bool& known) {
    known = false;
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (line == nullptr) return 0;
    char* end = nullptr;
    unsigned long mask = std::strtoul(line + sizeof "\nUmask:" - 1, &end, 8);
    known = end != nullptr && end != line + sizeof "\nUmask:" - 1 && mask <= 0777;
    return static_cast<unsigned>(mask);
}

const Creator& creator() {
    static Creator found;
    static std::atomic<int> state{0}; // 0 not yet, 1 being asked, 2 known
    if (state.load(std::memory_order_acquire) == 2) return found;
    static const Creator unknownYet;
    int expected = 0;
    if (!state.compare_exchange_strong(expected, 1)) return unknownYet;
    found.user = ::geteuid();
    found.group = ::getegid();
    found.umask = readUmask(found.known);
    state.store(2, std::memory_order_release);
    return found;
}

} // namespace

Result createAside(const OpenedName& name, unsigned mode, unsigned namedMode, Aside& aside,
                   int& fd) {
    aside.named = 0;
    aside.hidden[0] = '\0';
#if defined(O_TMPFILE)
    fd = ::openat(name.folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    aside.unnamed = fd >= 0;
    if (fd >= 0) return succeeded;
    // A file system without unnamed files; older systems see a folder opened to write.
    if (!isUnsupported(errno) && errno != EISDIR) return systemFailure(errno);
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeHiddenName(aside.hidden);
        fd = ::openat(name.folderFd, aside.hidden,
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                      static_cast<mode_t>(namedMode));
        if (fd >= 0) {
            aside.named = 1;
            return succeeded;
        }
        if (errno != EEXIST) break;
    }
    aside.hidden[0] = '\0';
    return systemFailure(errno);
}

Result nameAside(const OpenedName& name, Aside& aside, int fd) {
    if (!aside.unnamed) return succeeded;
    Result linked = systemFailure(EEXIST);
    for (int attempt = 0; attempt < 100 && linked.error == EEXIST; ++attempt) {
        makeHiddenName(aside.hidden);
        linked = linkUnnamed(name.folderFd, fd, aside.hidden);
        if (linked) {
            aside.unnamed = false;
            aside.named = 1;
            return succeeded;
        }
    }
    aside.hidden[0] = '\0';
    return linked;
}

Result linkAside(const OpenedName& name, Aside& aside, int fd, const char* leaf) {
    if (aside.unnamed) {
        if (Result linked = linkUnnamed(name.folderFd, fd, leaf); !linked) return linked;
        aside.unnamed = false;
        return succeeded;
    }
    Result renamed = renameName(name, aside.hidden, leaf, false);
    if (renamed) aside.named = 0;
    return renamed;
}

Result discardAside(const OpenedName& name, Aside& aside, int) {
    // Unnamed, it goes when it is closed.
    if (aside.named == 0) return succeeded;
    aside.named = 0;
    if (::unlinkat(name.folderFd, aside.hidden, 0) == 0 || errno == ENOENT) return succeeded;
    aside.named = 1;
    return systemFailure(errno);
}

Result settleAside(int fd, const Settling& settling) {
    const FileIdentity* replaced = settling.replaced;
    if (replaced == nullptr) return succeeded; // its mode was given when it was made
    unsigned mode = replaced->mode & 07777;
    const OpenedName* name = settling.name;
    const Creator& us = creator();
    // Made by us, the copy has our user and our group, or the folder's: where all three
    // are the replaced file's, it has them already.
    bool sameIds = us.known && replaced->owner == us.user && replaced->group == us.group &&
                   name != nullptr && name->folder.known && name->folder.group == us.group;
    // The owner first: a change of owner clears the set-id bits and a capability.
    if (!sameIds && ::fchown(fd, replaced->owner, replaced->group) != 0) {
        // Not ours to give away: the group, where we are in it, and no set-id bits
        // for someone else's ids.
        mode &= ~static_cast<unsigned>(S_ISUID);
        if (::fchown(fd, static_cast<uid_t>(-1), replaced->group) != 0)
            mode &= ~static_cast<unsigned>(S_ISGID);
    }
    bool inherited = name == nullptr || !name->traits.known || name->traits.inheritsAccessList;
    bool modeGiven = false;
    Result kept =
        keepAttributes(settling.from, fd, mode, settling.attributesOptional, inherited, modeGiven);
    if (!kept) return kept;
    // Made with the very bits, less the umask and with nothing inherited, it has them.
    if (!inherited && us.known && settling.madeWith >= 0 &&
        (static_cast<unsigned>(settling.madeWith) & ~us.umask) == mode)
        modeGiven = true;
    // The access control list sets the permission bits, but not the set-id and sticky ones.
    if ((!modeGiven || (mode & 07000) != 0) && ::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        return systemFailure(errno);
    if (settling.keepTimes) {
        timespec times[2] = {{replaced->accessed.seconds, replaced->accessed.nanoseconds},
                             {replaced->modified.seconds, replaced->modified.nanoseconds}};
        if (::futimens(fd, times) != 0) return systemFailure(errno);
    }
    return succeeded;
}
