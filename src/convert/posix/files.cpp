// Files on POSIX: every name is looked up, made and changed through the folder it is
// in, held open, and never followed through a link unless asked.
#include "convert/files.hpp"
#include "convert/posix/system.hpp"

#include "base/posix/unique_fd.hpp"

#include <cstdio> // renameat
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

namespace {

FileIdentity identityOf(const struct stat& about) {
    FileKind kind = S_ISREG(about.st_mode)                             ? FileKind::regular
                    : S_ISDIR(about.st_mode)                           ? FileKind::folder
                    : S_ISLNK(about.st_mode)                           ? FileKind::link
                    : S_ISCHR(about.st_mode) || S_ISBLK(about.st_mode) ? FileKind::device
                                                                       : FileKind::other;
    return {true,
            0,
            kind,
            static_cast<std::uint64_t>(about.st_dev),
            static_cast<std::uint64_t>(about.st_ino),
            static_cast<std::uint32_t>(about.st_nlink),
            static_cast<unsigned>(about.st_mode & 07777),
            static_cast<std::uint32_t>(about.st_uid),
            static_cast<std::uint32_t>(about.st_gid),
            static_cast<std::int64_t>(about.st_size),
            {about.st_atim.tv_sec, about.st_atim.tv_nsec},
            {about.st_mtim.tv_sec, about.st_mtim.tv_nsec},
            {about.st_ctim.tv_sec, about.st_ctim.tv_nsec}};
}

FileIdentity unknown(int error) {
    FileIdentity identity;
    identity.error = error;
    return identity;
}

// The folder part of a name, as a path: "." for a name without one.
bool folderPath(const OpenedName& name, char (&folder)[4096]) {
    std::size_t length = name.folderLength;
    // "/x" is in "/", "a/b/x" in "a/b".
    if (length > 1) --length;
    if (length >= sizeof folder) return false;
    if (length == 0) {
        std::strcpy(folder, ".");
    } else {
        std::memcpy(folder, name.path, length);
        folder[length] = '\0';
    }
    return true;
}

} // namespace

Result openFolder(OpenedName& name, const char* path, const OpenedName* shared) {
    name.folderFd = -1;
    name.folderShared = false;
    name.path = path;
    const char* slash = std::strrchr(path, '/');
    // A name that ends in a slash names the folder itself, as "." inside it.
    name.leaf = slash == nullptr ? path : slash[1] != '\0' ? slash + 1 : ".";
    name.folderLength = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (shared != nullptr && shared->folderFd >= 0 && shared->folderLength == name.folderLength &&
        std::strncmp(path, shared->path, name.folderLength) == 0) {
        name.folderFd = shared->folderFd;
        name.folderSyncable = shared->folderSyncable;
        name.folder = shared->folder;
        name.traits = shared->traits;
        name.folderShared = true;
        return succeeded;
    }
    char folder[4096];
    if (!folderPath(name, folder)) return systemFailure(ENAMETOOLONG);
    name.folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    name.folderSyncable = name.folderFd >= 0;
#if defined(O_PATH)
    // A folder we may search but not read still names its files; it cannot be synced.
    if (name.folderFd < 0 && errno == EACCES)
        name.folderFd = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (name.folderFd < 0) return systemFailure(errno);
    name.folder = identify(name.folderFd);
    return succeeded;
}

void closeFolder(OpenedName& name) {
    if (name.folderFd >= 0 && !name.folderShared) UniqueFd closing(name.folderFd);
    name.folderFd = -1;
}

FileIdentity lookUp(const OpenedName& name, const char* leaf, bool follow) {
    struct stat about {};
    if (::fstatat(name.folderFd, leaf, &about, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0)
        return identityOf(about);
    if (errno == ENOENT) {
        FileIdentity missing;
        missing.known = true;
        return missing;
    }
    return unknown(errno);
}

Result readLink(const OpenedName& name, char (&target)[4096]) {
    ssize_t length = ::readlinkat(name.folderFd, name.leaf, target, sizeof target - 1);
    if (length < 0) return systemFailure(errno);
    if (static_cast<std::size_t>(length) >= sizeof target - 1) return systemFailure(ENAMETOOLONG);
    target[length] = '\0';
    return succeeded;
}

void learnFolder(OpenedName& name) {
    name.folder = identify(name.folderFd);
    name.traits = FolderTraits{};
    if (!name.folder.known) return;
#if defined(__linux__)
    // The file systems that report a failed write at the write, or at fsync, never
    // only at the close.
    constexpr long reportingAtWrite[] = {
        0x01021994, // tmpfs
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // XFS
        0x9123683E, // Btrfs
        0xF2F52010, // F2FS
    };
    struct statfs where {};
    if (::fstatfs(name.folderFd, &where) != 0) return;
    bool reportsOnClose = true;
    for (long type : reportingAtWrite)
        if (static_cast<long>(where.f_type) == type) reportsOnClose = false;
    ssize_t list = ::fgetxattr(name.folderFd, "system.posix_acl_default", nullptr, 0);
    bool inherits = list >= 0 || !(errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP);
    name.traits = {true, inherits, reportsOnClose};
#endif
}

FileIdentity lookUpFolderAgain(const OpenedName& name) {
    char folder[4096];
    if (!folderPath(name, folder)) return unknown(ENAMETOOLONG);
    struct stat about {};
    if (::stat(folder, &about) != 0) return unknown(errno);
    return identityOf(about);
}

FileIdentity identify(int fd) {
    struct stat about {};
    if (::fstat(fd, &about) != 0) return unknown(errno);
    return identityOf(about);
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

bool mayReplaceName(const OpenedName& name, const FileIdentity& file) {
    // In a sticky folder only the file's owner, the folder's and the superuser may.
    if ((name.folder.mode & S_ISVTX) == 0) return true;
    uid_t us = ::geteuid();
    return us == 0 || file.owner == us || name.folder.owner == us;
}

Result openToRead(const OpenedName& name, int& fd) {
    fd = ::openat(name.folderFd, name.leaf, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    return fd >= 0 ? succeeded : systemFailure(errno);
}

Result openHiddenToRead(const OpenedName& name, const char* hidden, int& fd) {
    fd = ::openat(name.folderFd, hidden, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return fd >= 0 ? succeeded : systemFailure(errno);
}

bool replacedFileMayStayOpen() {
    return true;
}

Result openExisting(const OpenedName& name, bool follow, unsigned mode, int& fd) {
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (follow ? O_CREAT : O_NOFOLLOW);
    fd = ::openat(name.folderFd, name.leaf, flags, static_cast<mode_t>(mode));
    return fd >= 0 ? succeeded : systemFailure(errno);
}

Result createInPlace(const OpenedName& name, unsigned mode, int& fd) {
    fd = ::openat(name.folderFd, name.leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                  static_cast<mode_t>(mode));
    return fd >= 0 ? succeeded : systemFailure(errno);
}

Result emptyFile(int fd) {
    return outcome(::ftruncate(fd, 0));
}

Result closeFile(int fd) {
    UniqueFd closing(fd);
    return closing.close();
}

Result flushPending(int fd) {
    // Closing a copy asks the file system for what closing the file would (NFS
    // writes back and reports there), while the file stays open under fd.
    UniqueFd copy(::dup(fd));
    if (!copy) return systemFailure(errno);
    return copy.close();
}

Result syncFile(int fd) {
    return outcome(::fsync(fd));
}

Result syncFolder(const OpenedName& name) {
    if (!name.folderSyncable) return systemFailure(EACCES);
    return outcome(::fsync(name.folderFd));
}

Result renameName(const OpenedName& name, const char* from, const char* to, bool replace) {
    int folder = name.folderFd;
    if (replace) return outcome(::renameat(folder, from, folder, to));
#if defined(RENAME_NOREPLACE)
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return succeeded;
    if (!isUnsupported(errno)) return systemFailure(errno);
#endif
    // A link fails as well when the name is taken; then the old name goes.
    if (::linkat(folder, from, folder, to, 0) == 0) {
        if (::unlinkat(folder, from, 0) == 0) return succeeded;
        int error = errno;
        // The new name goes again, so that nothing moved; should that fail too, both
        // names lead to the file, and the first failure is the one to say.
        [[maybe_unused]] int undone = ::unlinkat(folder, to, 0);
        return systemFailure(error);
    }
    if (errno == EEXIST || (errno != EPERM && !isUnsupported(errno))) return systemFailure(errno);
    // No links either: checked just before.
    struct stat about {};
    if (::fstatat(folder, to, &about, AT_SYMLINK_NOFOLLOW) == 0) return systemFailure(EEXIST);
    return outcome(::renameat(folder, from, folder, to));
}

Result exchangeNames(const OpenedName& name, const char* a, const char* b) {
#if defined(RENAME_EXCHANGE)
    if (::renameat2(name.folderFd, a, name.folderFd, b, RENAME_EXCHANGE) == 0) return succeeded;
    return systemFailure(isUnsupported(errno) ? unsupported : errno);
#else
    (void)name, (void)a, (void)b;
    return systemFailure(unsupported);
#endif
}

Result removeName(const OpenedName& name, const char* leaf) {
    return outcome(::unlinkat(name.folderFd, leaf, 0));
}

std::uint64_t uniqueNumber() {
    std::uint64_t number = 0;
#if __has_include(<sys/random.h>)
    if (::getrandom(&number, sizeof number, GRND_NONBLOCK) == sizeof number) return number;
#endif
    // Unique among the running processes; a clash with a leftover is tried again.
    return static_cast<std::uint64_t>(::getpid()) << 32;
}
