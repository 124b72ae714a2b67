// Program files on POSIX: mapped with mmap.
#include "driver/program_file.hpp"

#include "base/posix/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor is closed once mapped: the mapping keeps the file.
Result mapOpenFile(UniqueFd fd, MappedFile& file) {
    if (!fd) return systemFailure(errno);
    struct stat about {};
    if (::fstat(fd.get(), &about) != 0) return systemFailure(errno);
    // mmap fails on a length of zero, and a negative size would turn huge in the cast below.
    if (!S_ISREG(about.st_mode) || about.st_size <= 0)
        return refusal("it is empty or no regular file");
    auto size = static_cast<std::size_t>(about.st_size);
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (at == MAP_FAILED) return systemFailure(errno);
    // Set only on success, and without unmapping anything, so the caller's file must hold no
    // mapping yet.
    file.bytes = static_cast<const unsigned char*>(at);
    file.size = size;
    return succeeded;
}

} // namespace

Result mapFile(const char* path, MappedFile& file) {
    return mapOpenFile(UniqueFd(::open(path, O_RDONLY | O_CLOEXEC)), file);
}

void unmapFile(MappedFile& file) {
    if (file.bytes != nullptr) ::munmap(const_cast<unsigned char*>(file.bytes), file.size);
    // Cleared so that a second call, such as the destructor's, does nothing.
    file.bytes = nullptr;
    file.size = 0;
}

Result writeFileAt(const char* path, std::size_t offset, const unsigned char* bytes,
                   std::size_t count) {
    // Neither created nor truncated: the file must exist, and its other bytes stay.
    UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
    if (!fd) return systemFailure(errno);
    ssize_t written = ::pwrite(fd.get(), bytes, count, static_cast<off_t>(offset));
    if (written < 0) return systemFailure(errno);
    // A short write sets no errno, so EIO stands in; what was written stays.
    if (static_cast<std::size_t>(written) != count) return systemFailure(EIO);
    // Some file systems report a failed write only on closing, so that result counts too.
    return fd.close();
}
