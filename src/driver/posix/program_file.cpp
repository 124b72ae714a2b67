// Program files on POSIX: mapped with mmap. The program's own file is found by the
// name it was started by, which opens faster than /proc/self/exe; that one stays for
// when the name does not open.
#include "driver/program_file.hpp"

#include <fcntl.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool mapOpenFile(int fd, MappedFile& file) {
    struct stat about {};
    bool mapped = false;
    if (fd >= 0 && ::fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0) {
        void* at =
            ::mmap(nullptr, static_cast<std::size_t>(about.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED) {
            file = {static_cast<const unsigned char*>(at), static_cast<std::size_t>(about.st_size)};
            mapped = true;
        }
    }
    if (fd >= 0) ::close(fd);
    return mapped;
}

} // namespace

bool mapFile(const char* path, MappedFile& file) {
    return mapOpenFile(::open(path, O_RDONLY | O_CLOEXEC), file);
}

bool mapOwnFile(MappedFile& file) {
#if defined(__linux__)
    auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    int fd = name != nullptr ? ::open(name, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    return mapOpenFile(fd, file);
#else
    (void)file;
    return false; // no reliable way to find the program's own file here
#endif
}

void unmapFile(MappedFile& file) {
    if (file.bytes != nullptr) ::munmap(const_cast<unsigned char*>(file.bytes), file.size);
    file = {};
}

bool writeFileAt(const char* path, std::size_t offset, const unsigned char* bytes,
                 std::size_t count) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool written =
        ::pwrite(fd, bytes, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
    return ::close(fd) == 0 && written;
}
