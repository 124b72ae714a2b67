// The walk on POSIX: each folder opened in its parent's descriptor, never through a
// link unless links are followed, read with fdopendir; the kind of an entry taken from
// the folder where it says, asked of the system only where it does not.
#include "batch/walk.hpp"

#include "base/posix/unique_fd.hpp"
#include "base/scope_guard.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the named paths into a stream of found records, handed one at a time to the caller's sink,
// depth first and on the calling thread. A named path is sorted by kind first; a folder is then
// opened and checked, listed, and its entries sorted in turn, with subfolders going back through
// the same opening step. One Walk carries the state: its path buffer grows by a name for an entry
// and is cut back afterwards. A folder must get its serial before a file in it is emitted. A
// record only borrows its path, leaf and descriptor, so the sink must copy what it keeps.
constexpr std::size_t pathCapacity = 4096;

struct FolderId {
    dev_t device;
    ino_t inode;
};

struct Walk {
    const WalkRules& rules;
    FoundSink sink;
    void* context;
    const std::atomic<bool>& stop;
    char path[pathCapacity] = {};
    // Set anew for each named folder, so the one-file-system rule compares with the folder named,
    // not with the first one walked.
    dev_t rootDevice = 0;
    std::vector<FolderId> ancestors;    // the folders being walked, for loops through links
    std::vector<std::uint64_t> serials; // each open folder's serial, by its descriptor
    std::uint64_t lastSerial = 0;
};

// A folder just opened gets a serial of its own.
void noteOpened(Walk& walk, int fd) {
    if (fd < 0) return;
    if (static_cast<std::size_t>(fd) >= walk.serials.size())
        walk.serials.resize(static_cast<std::size_t>(fd) + 1);
    // The system reuses descriptor numbers, so the number alone cannot tell two folders apart: if
    // 5 is closed and opened again, its serial moves on, say from 7 to 8. A parent stays open
    // while its subfolders are walked, so its own serial stands.
    walk.serials[static_cast<std::size_t>(fd)] = ++walk.lastSerial;
}

void emit(Walk& walk, const Found& found) {
    walk.sink(walk.context, found);
}

// folderFd must have been through noteOpened since it was opened, or the serial read here is an
// older folder's or lies past the end of the table.
void emitFile(Walk& walk, int folderFd, const char* leaf) {
    Found found;
    found.path = walk.path;
    found.leaf = leaf;
    found.folderFd = folderFd;
    found.folderSerial = walk.serials[static_cast<std::size_t>(folderFd)];
    emit(walk, found);
}

void emitSkipped(Walk& walk, SkipReason reason) {
    Found found;
    found.kind = FoundKind::skipped;
    found.path = walk.path;
    found.result = skippedBecause(reason);
    emit(walk, found);
}

void emitFailed(Walk& walk, const char* context, int error) {
    Found found;
    found.kind = FoundKind::failed;
    found.path = walk.path;
    found.result = failedWith(context, systemFailure(error));
    emit(walk, found);
}

// path + '/' + name in walk.path; false when it would not fit.
bool appendName(Walk& walk, std::size_t length, const char* name) {
    std::size_t nameLength = std::strlen(name);
    bool slash = length > 0 && walk.path[length - 1] != '/';
    // The slash counts as 0 or 1, and >= keeps a byte for the terminator: "src" and "a.c" need 3 +
    // 1 + 3 = 7. When it does not fit, the path is left untouched.
    if (length + slash + nameLength >= pathCapacity) return false;
    if (slash) walk.path[length++] = '/';
    std::memcpy(walk.path + length, name, nameLength + 1);
    return true;
}

// The folder part of a path ("." for none) into folder, and where its last part starts.
std::size_t splitPath(const char* path, char (&folder)[pathCapacity]) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
        return 0;
    }
    // The root keeps its slash: "/b.txt" gives "/" and 1, while "/a/b.txt" gives "/a" and 3. The
    // path must be shorter than pathCapacity.
    std::size_t length = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return static_cast<std::size_t>(slash - path) + 1;
}

// A file a link leads to is converted where it is: in its own folder, under its own name.
void emitLinkedFile(Walk& walk, int folderFd, const char* leaf) {
    char through[64 + NAME_MAX];
    std::snprintf(through, sizeof through, "/proc/self/fd/%d/%s", folderFd, leaf);
    char target[PATH_MAX];
    // Going through the held descriptor follows the link in the folder that is really open, even
    // if its path was renamed meanwhile. The shown path is the fallback where /proc is absent.
    if (::realpath(through, target) == nullptr && ::realpath(walk.path, target) == nullptr) {
        emitFailed(walk, "cannot follow the link", errno);
        return;
    }
    char folder[pathCapacity];
    std::size_t leafAt = splitPath(target, folder);
    UniqueFd targetFolder(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!targetFolder) {
        emitFailed(walk, "cannot follow the link", errno);
        return;
    }
    noteOpened(walk, targetFolder.get());
    // The record still shows the link's path, while leaf and descriptor are the target's. Both end
    // with this call.
    emitFile(walk, targetFolder.get(), target + leafAt);
}

void walkFolder(Walk& walk, UniqueFd fd, std::size_t length);

// Enters the folder named leaf in parentFd, whose path is in walk.path.
void enterFolder(Walk& walk, int parentFd, const char* leaf, std::size_t length, bool linked) {
    int flags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC | (linked ? 0 : O_NOFOLLOW);
    UniqueFd fd(::openat(parentFd, leaf, flags));
    if (!fd) {
        // Turned into a link since the folder listed it.
        if (errno == ELOOP && !linked)
            emitSkipped(walk, SkipReason::symbolicLink);
        else if (errno != ENOENT)
            emitFailed(walk, "cannot open folder", errno);
        return;
    }
    struct stat about {};
    if (::fstat(fd.get(), &about) != 0) {
        emitFailed(walk, "cannot open folder", errno);
        return;
    }
    if (walk.rules.oneFileSystem && about.st_dev != walk.rootDevice) {
        emitSkipped(walk, SkipReason::otherFileSystem);
        return;
    }
    // Only the folders above are compared, so two links side by side to one folder are both
    // walked. With a/b/up leading to a, the list holds a and a/b, and the first matches.
    for (const FolderId& above : walk.ancestors) {
        if (above.device == about.st_dev && above.inode == about.st_ino) {
            emitSkipped(walk, SkipReason::loop);
            return;
        }
    }
    // Pushed before the listing and popped after it, so that the list is exactly the chain of
    // folders now open.
    walk.ancestors.push_back({about.st_dev, about.st_ino});
    noteOpened(walk, fd.get());
    walkFolder(walk, std::move(fd), length);
    walk.ancestors.pop_back();
}

// A link: skipped, or what it leads to, when links are followed.
void meetLink(Walk& walk, int folderFd, const char* name, std::size_t length) {
    if (!walk.rules.followSymlinks) {
        if (fileSelected(walk.rules, name)) emitSkipped(walk, SkipReason::symbolicLink);
        return;
    }
    struct stat target {};
    // Flags of 0 follow the link, so what is judged from here on is its target.
    if (::fstatat(folderFd, name, &target, 0) != 0) {
        // A link that leads nowhere is only a link.
        if (fileSelected(walk.rules, name)) emitSkipped(walk, SkipReason::symbolicLink);
        return;
    }
    if (S_ISDIR(target.st_mode)) {
        if (walk.rules.recursive && folderSelected(walk.rules, name))
            enterFolder(walk, folderFd, name, length, true);
        else if (!walk.rules.recursive)
            emitSkipped(walk, SkipReason::folder);
    } else if (fileSelected(walk.rules, name)) {
        if (S_ISREG(target.st_mode))
            emitLinkedFile(walk, folderFd, name);
        else
            emitSkipped(walk, SkipReason::notRegular);
    }
}

void meetEntry(Walk& walk, int folderFd, const char* name, unsigned char type, std::size_t length) {
    if (type == DT_UNKNOWN) {
        struct stat about {};
        if (::fstatat(folderFd, name, &about, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) emitFailed(walk, nullptr, errno); // gone meanwhile: nothing
            return;
        }
        // Sockets, devices and the like all become DT_FIFO, merely to reach the default case
        // below.
        type = S_ISDIR(about.st_mode)   ? DT_DIR
               : S_ISREG(about.st_mode) ? DT_REG
               : S_ISLNK(about.st_mode) ? DT_LNK
                                        : DT_FIFO;
    }
    switch (type) {
    case DT_DIR:
        // No test of the recursive rule is needed: walkPath turns a named folder away without it,
        // so no listing is ever read.
        if (folderSelected(walk.rules, name)) enterFolder(walk, folderFd, name, length, false);
        break;
    case DT_REG:
        if (fileSelected(walk.rules, name)) emitFile(walk, folderFd, name);
        break;
    case DT_LNK:
        meetLink(walk, folderFd, name, length);
        break;
    default:
        if (fileSelected(walk.rules, name)) emitSkipped(walk, SkipReason::notRegular);
        break;
    }
}

// Walks the open folder fd, whose path is walk.path[0, length), and closes it.
void walkFolder(Walk& walk, UniqueFd fd, std::size_t length) {
    // On failure fd still owns the descriptor and closes it; on success closedir does.
    DIR* folder = ::fdopendir(fd.get());
    if (folder == nullptr) {
        emitFailed(walk, "cannot read folder", errno);
        return;
    }
    fd.release(); // the listing owns it now
    ScopeGuard closing([folder] { ::closedir(folder); });
    while (!walk.stop.load(std::memory_order_relaxed)) {
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            walk.path[length] = '\0';
            if (errno != 0) emitFailed(walk, "cannot read folder", errno);
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (!appendName(walk, length, name)) {
            walk.path[length] = '\0';
            // The full path does not fit, so the folder's path is shown with the name as context,
            // and the listing goes on.
            emitFailed(walk, name, ENAMETOOLONG);
            continue;
        }
        // Measured again because appendName may have added a slash that length does not count.
        std::size_t entryLength = std::strlen(walk.path);
        meetEntry(walk, ::dirfd(folder), name, entry->d_type, entryLength);
        // Subfolders may have written further into the buffer; the cut restores this folder's path
        // for the next entry.
        walk.path[length] = '\0';
    }
}

void walkPath(Walk& walk, const char* named) {
    std::size_t length = std::strlen(named);
    if (length >= pathCapacity) {
        // Cut to its first 4095 bytes, so that the failure can still show most of it.
        std::memcpy(walk.path, named, pathCapacity - 1);
        walk.path[pathCapacity - 1] = '\0';
        emitFailed(walk, nullptr, ENAMETOOLONG);
        return;
    }
    std::memcpy(walk.path, named, length + 1);
    struct stat about {};
    if (::fstatat(AT_FDCWD, named, &about, AT_SYMLINK_NOFOLLOW) != 0) {
        emitFailed(walk, nullptr, errno);
        return;
    }
    char folder[pathCapacity];
    const char* leaf = named + splitPath(named, folder);
    bool linked = S_ISLNK(about.st_mode);
    if (linked) {
        // The stat overwrites about with the target's details, so the checks below judge what the
        // link leads to.
        if (!walk.rules.followSymlinks || ::stat(named, &about) != 0) {
            if (fileSelected(walk.rules, leaf)) emitSkipped(walk, SkipReason::symbolicLink);
            return;
        }
    }
    if (S_ISDIR(about.st_mode)) {
        if (!walk.rules.recursive) {
            emitSkipped(walk, SkipReason::folder);
            return;
        }
        walk.rootDevice = about.st_dev;
        walk.ancestors.clear();
        // A named folder is entered whatever its name; the selection rules apply to what is
        // inside. The whole named path serves as leaf, relative to the working directory.
        enterFolder(walk, AT_FDCWD, named, length, linked);
        return;
    }
    if (!fileSelected(walk.rules, leaf)) return;
    if (!S_ISREG(about.st_mode)) {
        emitSkipped(walk, SkipReason::notRegular);
        return;
    }
    UniqueFd folderFd(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) {
        emitFailed(walk, "cannot open its folder", errno);
        return;
    }
    noteOpened(walk, folderFd.get());
    if (linked)
        emitLinkedFile(walk, folderFd.get(), leaf);
    else
        emitFile(walk, folderFd.get(), leaf);
}

} // namespace

void walkPaths(const WalkRules& rules, const std::vector<const char*>& paths, FoundSink sink,
               void* context, const std::atomic<bool>& stop) {
    // One Walk serves all the paths, so serials keep rising and none is repeated between them.
    Walk walk{rules, sink, context, stop, {}, 0, {}, {}, 0};
    for (const char* named : paths) {
        if (stop.load(std::memory_order_relaxed)) break;
        walkPath(walk, named);
    }
}

// Needs the record's folder descriptor still open. Zero stands for an empty file as well as for
// one that is gone or no longer regular.
std::uint64_t foundSize(const Found& found) {
    struct stat about {};
    if (found.kind != FoundKind::file ||
        ::fstatat(found.folderFd, found.leaf, &about, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(about.st_mode))
        return 0;
    return static_cast<std::uint64_t>(about.st_size);
}

bool nameMatches(const char* glob, const char* name) {
    // With no flags, a star also matches a leading dot, so "*.txt" takes ".txt"; an error in
    // fnmatch counts as no match.
    return ::fnmatch(glob, name, 0) == 0;
}
