// The checks before a file is deleted by name: the name is looked up again through
// the folder opened at the start, never followed through a link, and compared with
// the device and inode of the file that was opened.
#include "convert/removal.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& now, const FileIdentity& opened) {
    return opened.known && static_cast<std::uint64_t>(now.st_dev) == opened.device &&
           static_cast<std::uint64_t>(now.st_ino) == opened.inode;
}

DeletionCheck refuse(const char* reason, int error = 0) {
    return {InputDeletion::refused, reason, error};
}

} // namespace

DeletionCheck checkInputDeletion(const InputStream& input, const OutputStream& output) {
    struct stat now {};
    if (::fstatat(input.name.folderFd, input.name.leaf, &now, AT_SYMLINK_NOFOLLOW) != 0) {
        // Someone removed it meanwhile: gone as asked.
        if (errno == ENOENT) return {InputDeletion::alreadyGone};
        return refuse("its name cannot be checked", errno);
    }
    if (!input.opened.known) return refuse("it could not be identified", input.opened.error);
    if (S_ISLNK(now.st_mode)) return refuse("it is a symbolic link");
    if (!S_ISREG(now.st_mode)) return refuse("it is not a regular file");
    if (!sameFile(now, input.opened)) return refuse("its name now leads to another file");
    // Data added while it was read, or while the output was synced, is in no copy.
    if (static_cast<std::uint64_t>(now.st_size) != input.position ||
        now.st_mtim.tv_sec != input.opened.modifiedSeconds ||
        now.st_mtim.tv_nsec != input.opened.modifiedNanoseconds)
        return refuse("it changed while it was read");

    if (!isRegularFile(output.opened)) return refuse("the output is not a regular file");
    struct stat copy {};
    // Followed through links, but a file whose last name is gone (one reached through
    // /dev/stdout, say) is no copy.
    if (::fstatat(output.name.folderFd, output.name.leaf, &copy, 0) != 0 ||
        !sameFile(copy, output.opened) || copy.st_nlink == 0)
        return refuse("the output is no longer under its name");
    if (!output.synced)
        return refuse("the output's folder cannot be synced", output.folderSyncError);
    return {};
}

bool deleteInput(const InputStream& input) {
    if (::unlinkat(input.name.folderFd, input.name.leaf, 0) != 0) return false;
    // Not checked: should the deletion be lost in a crash, both files are there.
    if (input.name.folderSyncable) ::fsync(input.name.folderFd);
    return true;
}

bool removeIncompleteOutput(OutputStream& output) {
    if (output.removable == 0) return false;
    output.removable = 0;
    struct stat now {};
    if (::fstatat(output.name.folderFd, output.name.leaf, &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(now.st_mode) || !sameFile(now, output.opened))
        return false;
    return ::unlinkat(output.name.folderFd, output.name.leaf, 0) == 0;
}
