// The copy aside on POSIX: an unnamed file where the file system makes one, else one
// under a fresh hidden name, linked in by its descriptor; and the hold on fatal ends,
// which blocks every signal while names change.
#include "convert/files.hpp"
#include "convert/posix/attributes.hpp"
#include "convert/posix/system.hpp"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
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

// What a hold changed of the signal mask: the mask before the first hold, and how many
// holds are in force. Each thread's own, since a signal mask belongs to the thread
// that sets it.
thread_local sigset_t heldMask;
thread_local int holds = 0;

} // namespace

Result createAside(const OpenedName& name, unsigned mode, Aside& aside, int& fd) {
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
                      static_cast<mode_t>(mode));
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
    // The owner first: a change of owner clears the set-id bits and a capability.
    if (::fchown(fd, replaced->owner, replaced->group) != 0) {
        // Not ours to give away: the group, where we are in it, and no set-id bits
        // for someone else's ids.
        mode &= ~static_cast<unsigned>(S_ISUID);
        if (::fchown(fd, static_cast<uid_t>(-1), replaced->group) != 0)
            mode &= ~static_cast<unsigned>(S_ISGID);
    }
    bool modeGiven = false;
    Result kept =
        keepAttributes(settling.from, fd, mode, settling.attributesOptional, modeGiven);
    if (!kept) return kept;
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

void holdFatalEnds() {
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    if (holds++ == 0) heldMask = before;
}

void releaseFatalEnds() {
    if (holds == 0 || --holds > 0) return;
    ::pthread_sigmask(SIG_SETMASK, &heldMask, nullptr);
}

void waitForReleasedFatalEnds() {
    // Handlers run on the thread they interrupt, never while a hold blocks them.
}

void markRunThread() {
    // Holds are each thread's own already.
}
