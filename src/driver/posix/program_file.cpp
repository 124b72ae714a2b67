// Program files on POSIX: mapped with mmap. The program's own file is found by the
// name it was started by, which opens faster than /proc/self/exe; that one stays for
// when the name does not open.
#include "driver/program_file.hpp"

#include "base/posix/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor is closed once mapped: the mapping keeps the file.
Result mapOpenFile(UniqueFd fd, MappedFile& file) {
    if (!fd) return systemFailure(errno);
    struct stat about {};
    if (::fstat(fd.get(), &about) != 0) return systemFailure(errno);
    if (!S_ISREG(about.st_mode) || about.st_size <= 0)
        return refusal("it is empty or no regular file");
    auto size = static_cast<std::size_t>(about.st_size);
    void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (at == MAP_FAILED) return systemFailure(errno);
    file.bytes = static_cast<const unsigned char*>(at);
    file.size = size;
    return succeeded;
}

} // namespace

Result mapFile(const char* path, MappedFile& file) {
    return mapOpenFile(UniqueFd(::open(path, O_RDONLY | O_CLOEXEC)), file);
}

Result mapOwnFile(MappedFile& file) {
#if defined(__linux__)
    // The system hands the name's address over as a number.
    auto* name =
        reinterpret_cast<const char*>(::getauxval(AT_EXECFN)); // NOLINT(performance-no-int-to-ptr)
    UniqueFd fd(name != nullptr ? ::open(name, O_RDONLY | O_CLOEXEC) : -1);
    if (!fd) fd.reset(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    return mapOpenFile(std::move(fd), file);
#else
    (void)file;
    return systemFailure(ENOSYS); // no reliable way to find the program's own file here
#endif
}

void unmapFile(MappedFile& file) {
    if (file.bytes != nullptr) ::munmap(const_cast<unsigned char*>(file.bytes), file.size);
    keepMapping(file);
}

Result writeFileAt(const char* path, std::size_t offset, const unsigned char* bytes,
                   std::size_t count) {
    UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
    if (!fd) return systemFailure(errno);
    ssize_t written = ::pwrite(fd.get(), bytes, count, static_cast<off_t>(offset));
    if (written < 0) return systemFailure(errno);
    if (static_cast<std::size_t>(written) != count) return systemFailure(EIO);
    return fd.close();
}
