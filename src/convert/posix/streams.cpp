// File streams on POSIX descriptors, each file opened through its folder. Every
// failure is kept as an errno in the stream; after a write error nothing more is written.
#include "convert/streams.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <unistd.h>

namespace {

FileIdentity identify(int fd) {
    struct stat about {};
    if (::fstat(fd, &about) != 0) return {false, errno};
    return {true,
            0,
            S_ISREG(about.st_mode),
            static_cast<std::uint64_t>(about.st_dev),
            static_cast<std::uint64_t>(about.st_ino),
            static_cast<unsigned>(about.st_mode),
            static_cast<std::int64_t>(about.st_size),
            static_cast<std::int64_t>(about.st_mtim.tv_sec),
            about.st_mtim.tv_nsec};
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

int closeKeepingErrno(int fd) {
    int reason = errno;
    ::close(fd);
    errno = reason;
    return -1;
}

// The folder part of a name: its length, and "." for a name without one.
std::size_t folderLength(const char* path, const char*& leaf) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        leaf = path;
        return 0;
    }
    // A name that ends in a slash names the folder itself, as "." inside it.
    leaf = slash[1] != '\0' ? slash + 1 : ".";
    return slash == path ? 1 : static_cast<std::size_t>(slash - path);
}

// Opens the folder that holds path, or takes the one already open for it.
bool openFolderOf(OpenedName& name, const char* path, const OpenedName* already = nullptr) {
    name.path = path;
    std::size_t length = folderLength(path, name.leaf);
    if (already != nullptr && already->folderFd >= 0) {
        const char* otherLeaf = nullptr;
        std::size_t otherLength = folderLength(already->path, otherLeaf);
        if (otherLength == length && std::strncmp(path, already->path, length) == 0) {
            name.folderFd = already->folderFd;
            name.folderSyncable = already->folderSyncable;
            name.folderShared = true;
            return true;
        }
    }
    char folder[4096] = ".";
    if (length >= sizeof folder) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (length > 0) {
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    name.folderShared = false;
    name.folderFd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    name.folderSyncable = name.folderFd >= 0;
#if defined(O_PATH)
    // A folder we may search but not read still names its files; it cannot be synced.
    if (name.folderFd < 0 && errno == EACCES)
        name.folderFd = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return name.folderFd >= 0;
}

void closeFolder(OpenedName& name) {
    if (name.folderFd >= 0 && !name.folderShared) closeKeepingErrno(name.folderFd);
    name.folderFd = -1;
}

// A large output gets its room on the disk at once, as much as the input holds: a file
// system that allocates as data arrives costs more for each write. What is not used
// is given back when the file is closed. Not in memory (tmpfs), where setting room
// aside means clearing pages that the writes fill again.
void preallocate(OutputStream& output, const InputStream& input) {
#if defined(FALLOC_FL_KEEP_SIZE) && defined(__linux__)
    constexpr std::int64_t worthIt = 1 << 20;
    constexpr long memoryFileSystem = 0x01021994; // TMPFS_MAGIC
    struct statfs where {};
    if (isRegularFile(output.opened) && isRegularFile(input.opened) &&
        input.opened.size >= worthIt && ::fstatfs(output.fd, &where) == 0 &&
        static_cast<long>(where.f_type) != memoryFileSystem)
        output.preallocated =
            ::fallocate(output.fd, FALLOC_FL_KEEP_SIZE, 0, input.opened.size) == 0;
#else
    (void)output;
    (void)input;
#endif
}

// Frees the room set aside beyond the end. Not checked: the data and the file's size
// are right either way, and a failure leaves only unused room behind the end.
void trimPreallocation(OutputStream& output) {
    if (!output.preallocated) return;
    output.preallocated = false;
    [[maybe_unused]] int trimmed = ::ftruncate(output.fd, static_cast<off_t>(output.written));
}

} // namespace

bool openInput(InputStream& input, const char* path) {
    input.error = 0;
    input.position = 0;
    input.fd = -1;
    if (!openFolderOf(input.name, path)) return false;
    input.fd = ::openat(input.name.folderFd, input.name.leaf, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (input.fd < 0) {
        closeFolder(input.name);
        return false;
    }
    input.opened = identify(input.fd);
    return true;
}

OutputOpening openOutput(OutputStream& output, const char* path, const InputStream& input) {
    output.error = 0;
    output.used = 0;
    output.synced = false;
    output.fd = -1;
    if (!openFolderOf(output.name, path, &input.name)) return OutputOpening::failed;
    // A new file is no more readable than the input, as with cp.
    mode_t mode = input.opened.known ? (input.opened.mode & 0777) : 0666;
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    int folder = output.name.folderFd;
    int fd = ::openat(folder, output.name.leaf, flags | O_CREAT | O_EXCL, mode);
    bool created = fd >= 0;
    // Opened without truncation, so that the input is never emptied by mistake.
    if (fd < 0 && errno == EEXIST) fd = ::openat(folder, output.name.leaf, flags | O_CREAT, mode);
    if (fd < 0) {
        closeFolder(output.name);
        return OutputOpening::failed;
    }
    output.opened = identify(fd);
    // A file just created cannot be the input; any other must be shown not to be.
    if (!created && (!output.opened.known || !input.opened.known)) {
        errno = output.opened.known ? input.opened.error : output.opened.error;
        closeKeepingErrno(fd);
        closeFolder(output.name);
        return OutputOpening::cannotTell;
    }
    if (!created && sameFile(output.opened, input.opened)) {
        ::close(fd);
        closeFolder(output.name);
        return OutputOpening::sameAsInput;
    }
    bool regular = isRegularFile(output.opened);
    // Emptying an empty file is skipped: ext4 would then flush the file at close.
    if (regular && output.opened.size > 0 && ::ftruncate(fd, 0) != 0) {
        closeKeepingErrno(fd);
        closeFolder(output.name);
        return OutputOpening::failed;
    }
    output.fd = fd;
    output.written = 0;
    output.removable = regular ? 1 : 0;
    preallocate(output, input);
    return OutputOpening::opened;
}

std::size_t readBlock(InputStream& input) {
    if (input.fd < 0 || input.error != 0) return 0;
    std::size_t size = input.blockSize;
    if (size == 0 || size > sizeof input.buffer) size = sizeof input.buffer;
    for (;;) {
        ssize_t got = ::read(input.fd, input.buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) {
            input.error = errno;
            return 0;
        }
    }
}

void flushOutput(OutputStream& output) {
    const unsigned char* bytes = output.buffer;
    std::size_t left = output.used;
    output.used = 0;
    while (left > 0 && output.error == 0) {
        ssize_t done = ::write(output.fd, bytes, left);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            output.error = errno;
        } else if (done == 0) {
            output.error = EIO;
        } else {
            bytes += done;
            left -= static_cast<std::size_t>(done);
            output.written += static_cast<std::uint64_t>(done);
        }
    }
}

void syncOutput(OutputStream& output) {
    flushOutput(output);
    trimPreallocation(output);
    // Only a regular file is a copy that can be put on a disk.
    if (output.error != 0 || !isRegularFile(output.opened)) return;
    if (::fsync(output.fd) != 0) {
        output.error = errno;
        return;
    }
    // The entry that names it, too: without it a crash could lose the whole file.
    if (!output.name.folderSyncable)
        output.folderSyncError = EACCES;
    else if (::fsync(output.name.folderFd) != 0)
        output.folderSyncError = errno;
    output.synced = output.folderSyncError == 0;
}

void closeInput(InputStream& input) {
    if (input.fd < 0) return;
    if (::close(input.fd) != 0 && input.error == 0) input.error = errno;
    input.fd = -1;
}

void closeOutput(OutputStream& output) {
    if (output.fd < 0) return;
    flushOutput(output);
    trimPreallocation(output);
    if (::close(output.fd) != 0 && output.error == 0) output.error = errno;
    output.fd = -1;
}
