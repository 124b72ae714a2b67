// The listing on POSIX: each folder opened in its parent's descriptor, never through a
// link unless asked, read with fdopendir; an entry's kind as the folder gives it.
#include "batch/listing.hpp"

#include "base/posix/unique_fd.hpp"
#include "batch/walk.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Without a folder held, AT_FDCWD makes the *at calls take the path from the working folder, so
// one call serves both kinds of name.
int folderOf(const WalkName& name) {
    return name.folder != nullptr ? name.folder->fd : AT_FDCWD;
}

// The name as the calls take it: the leaf in its folder, or the path named.
const char* nameIn(const WalkName& name) {
    return name.folder != nullptr ? name.leaf : name.path;
}

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::regular;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

EntryKind kindOfType(unsigned char type) {
    switch (type) {
    case DT_REG:
        return EntryKind::regular;
    case DT_DIR:
        return EntryKind::folder;
    case DT_LNK:
        return EntryKind::link;
    // Some file systems leave the type out; that stays apart from other, since a stat, as in
    // lookAt, can still tell.
    case DT_UNKNOWN:
        return EntryKind::unknown;
    default:
        return EntryKind::other;
    }
}

EntryFacts factsOf(const struct stat& about) {
    EntryFacts facts;
    facts.kind = kindOfMode(about.st_mode);
    facts.device = static_cast<std::uint64_t>(about.st_dev);
    facts.inode = static_cast<std::uint64_t>(about.st_ino);
    return facts;
}

// Opens the folder named by the first length bytes of path ("." for none).
Result openFolderPart(const char* path, std::size_t length, ListedFolder& folder) {
    char part[PATH_MAX];
    // The last byte is kept for the closing zero, so at most PATH_MAX - 1 bytes pass.
    if (length >= sizeof part) return systemFailure(ENAMETOOLONG);
    if (length == 0)
        part[length++] = '.';
    else
        std::memcpy(part, path, length);
    part[length] = '\0';
    folder.fd = ::open(part, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    return folder.fd >= 0 ? succeeded : systemFailure(errno);
}

// The folder part's length of a path whose last part starts at leafAt: "/" keeps its slash.
std::size_t folderLength(std::size_t leafAt) {
    // For "src/a.c" the leaf starts at 4 and the folder is the 3 bytes "src"; for "/a" it starts
    // at 1 and "/" stays; for "a.c" it is 0, which openFolderPart opens as ".".
    return leafAt > 1 ? leafAt - 1 : leafAt;
}

} // namespace

char pathSeparator() {
    return '/';
}

// The index just past the last slash, 0 without one; a path that ends in a slash gives its own
// length, an empty last part.
std::size_t lastPartAt(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

EntryFacts lookAt(const WalkName& name, bool follow) {
    struct stat about {};
    if (::fstatat(folderOf(name), nameIn(name), &about, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        EntryFacts facts;
        facts.error = errno;
        return facts;
    }
    return factsOf(about);
}

Result openListing(const WalkName& name, bool follow, ListedFolder& folder, EntryFacts& facts,
                   ListedEntry&) {
    // O_NOFOLLOW refuses a link only as the last part of the name; links earlier in a path are
    // still followed.
    int flags = O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    UniqueFd fd(::openat(folderOf(name), nameIn(name), flags));
    if (!fd) return systemFailure(errno);
    struct stat about {};
    // Asked of the descriptor, not the name, so the facts are those of the folder opened even if
    // the name has since been given to another.
    if (::fstat(fd.get(), &about) != 0) return systemFailure(errno);
    // fdopendir takes the descriptor over only when it succeeds; until then fd closes it on every
    // return.
    DIR* listing = ::fdopendir(fd.get());
    if (listing == nullptr) return systemFailure(errno);
    folder.fd = fd.release(); // the listing's now, closed with it
    folder.listing = listing;
    facts = factsOf(about);
    return succeeded;
}

Result nextEntry(ListedFolder& folder, ListedEntry& entry) {
    auto* listing = static_cast<DIR*>(folder.listing);
    for (;;) {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end,
        // so it must be zero before each call.
        errno = 0;
        const dirent* found = ::readdir(listing);
        if (found == nullptr) {
            entry.name = nullptr;
            return errno == 0 ? succeeded : systemFailure(errno);
        }
        const char* name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // Points into the listing's own entry, which the next readdir or closedir may overwrite or
        // free: copy it to keep it longer.
        entry.name = name;
        entry.kind = kindOfType(found->d_type);
        return succeeded;
    }
}

// Sets only the descriptor, with no listing to read entries from; closeListing then closes it
// directly.
Result openFolderOf(const char* path, ListedFolder& folder) {
    return openFolderPart(path, folderLength(lastPartAt(path)), folder);
}

void closeListing(ListedFolder& folder) {
    // closedir closes the descriptor as well, so closing folder.fd too would be a double close.
    if (folder.listing != nullptr)
        ::closedir(static_cast<DIR*>(folder.listing));
    else if (folder.fd >= 0)
        ::close(folder.fd);
    folder = ListedFolder{};
}

const char* openingName(const WalkName& name) {
    return name.leaf;
}

// Resolves the whole chain of links, then splits the result: for /data/src/a.c, folder holds
// /data/src open and target gets "a.c". On success the caller has the folder to close.
Result followLink(const WalkName& link, ListedFolder& folder, char (&target)[linkTargetCapacity]) {
    char resolved[PATH_MAX];
    bool found = false;
    if (link.folder != nullptr) {
        // Through the folder held, wherever its path now leads.
        char through[64 + NAME_MAX];
        std::snprintf(through, sizeof through, "/proc/self/fd/%d/%s", link.folder->fd, link.leaf);
        found = ::realpath(through, resolved) != nullptr;
    }
    // Without /proc, by the path.
    if (!found && ::realpath(link.path, resolved) == nullptr) return systemFailure(errno);
    std::size_t leafAt = lastPartAt(resolved);
    std::size_t leafLength = std::strlen(resolved + leafAt);
    // Checked before the folder is opened, so that this refusal leaves no descriptor behind.
    if (leafLength >= sizeof target) return systemFailure(ENAMETOOLONG);
    Result opened = openFolderPart(resolved, folderLength(leafAt), folder);
    if (!opened) return opened;
    std::memcpy(target, resolved + leafAt, leafLength + 1);
    return succeeded;
}

// 0 stands for an empty file and equally for one that cannot be looked at or is no longer a
// regular file, such as one replaced by a link.
std::uint64_t foundSize(const Found& found) {
    struct stat about {};
    if (found.kind != FoundKind::file ||
        ::fstatat(found.folderFd, found.leaf, &about, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(about.st_mode))
        return 0;
    return static_cast<std::uint64_t>(about.st_size);
}
