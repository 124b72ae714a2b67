// Faults on purpose, for the tests only: loaded with LD_PRELOAD into the real program,
// it makes system calls fail as the environment of the test asks. The program itself
// has no such switch.
//   TABULOSE_FAULT_CLOCK_AFTER=n   clock_gettime fails from its call n + 1 on
//   TABULOSE_FAULT_FILE=name       the file, named as the program opens it (the last
//                                  part of the name when it opens it in its folder), that
//   TABULOSE_FAULT=kind:n          suffers one of these:
//     read:n      reads deliver n bytes in all, then fail with EIO
//     write:n     writes take n bytes in all, then fail with EIO
//     full:n      writes take n bytes in all, then fail with ENOSPC
//     close:0     closing it fails with EIO (the descriptor is closed all the same)
//     fsync:0     syncing it fails with EIO
//     fstat:0     asking the system about it fails with EIO
//     truncate:n  once n bytes are read, another process cuts the file to n bytes
//     vanish:n    once n bytes are read, another process deletes the file
//     command:n   once n bytes are read, TABULOSE_FAULT_COMMAND runs with sh
//     command-at-fsync:0   TABULOSE_FAULT_COMMAND runs just before the file is synced
//     slow:n      every read waits n milliseconds first and delivers at most 64 KiB,
//                 until the file TABULOSE_FAULT_SLOW_UNTIL names exists, if it names one
//   TABULOSE_FAULT_LOG=path        every fsync and unlinkat is logged there, with the
//                                  name of what it acts on
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template <class Function> Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long numberFrom(const char* text) {
    return text != nullptr ? std::strtol(text, nullptr, 10) : -1;
}

struct Fault {
    const char* path = std::getenv("TABULOSE_FAULT_FILE");
    char kind[32] = {};
    long amount = -1;
    Fault() {
        const char* setting = std::getenv("TABULOSE_FAULT");
        if (setting == nullptr) return;
        const char* colon = std::strchr(setting, ':');
        std::size_t length =
            colon != nullptr ? static_cast<std::size_t>(colon - setting) : std::strlen(setting);
        if (length >= sizeof kind) length = sizeof kind - 1;
        std::memcpy(kind, setting, length);
        amount = colon != nullptr ? numberFrom(colon + 1) : 0;
    }
    bool is(const char* name) const { return path != nullptr && std::strcmp(kind, name) == 0; }
};

const Fault& fault() {
    static const Fault chosen;
    return chosen;
}

int targetFd = -1; // the chosen file's descriptor while it is open
long bytesSoFar = 0;
bool acted = false; // a truncate or vanish happens once

int remember(int fd, const char* path) {
    if (fd >= 0 && fault().path != nullptr && std::strcmp(path, fault().path) == 0) {
        targetFd = fd;
        bytesSoFar = 0;
    }
    return fd;
}

int failWith(int error) {
    errno = error;
    return -1;
}

// The fault's command, run once without this library in its way.
void runCommand() {
    const char* command = std::getenv("TABULOSE_FAULT_COMMAND");
    if (command == nullptr) return;
    int saved = errno;
    ::unsetenv("LD_PRELOAD");
    if (std::system(command) != 0) {
        constexpr char failed[] = "faults: the command failed\n";
        [[maybe_unused]] ssize_t said = ::write(2, failed, sizeof failed - 1);
    }
    errno = saved;
}

// Appends "what name" to the log, name being what the descriptor refers to.
void logCall(const char* what, int fd, const char* leaf) {
    static const char* path = std::getenv("TABULOSE_FAULT_LOG");
    if (path == nullptr) return;
    char line[4200];
    char target[4096] = "";
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length > 0) target[length] = '\0';
    int count = std::snprintf(line, sizeof line, "%s %s%s%s\n", what, target,
                              leaf != nullptr ? "/" : "", leaf != nullptr ? leaf : "");
    static auto next = real<int (*)(const char*, int, ...)>("open");
    int log = next(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (log >= 0) {
        [[maybe_unused]] ssize_t logged = ::write(log, line, static_cast<size_t>(count));
        ::close(log);
    }
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    static auto next = real<int (*)(clockid_t, timespec*)>("clock_gettime");
    static long limit = numberFrom(std::getenv("TABULOSE_FAULT_CLOCK_AFTER"));
    static long calls = 0;
    if (limit >= 0 && ++calls > limit) return failWith(EINVAL);
    return next(clock, now);
}

using OpenFunction = int (*)(const char*, int, ...);

// Both names of open lead here; the mode is there only when a file may be created.
int openAndRemember(OpenFunction next, const char* path, int flags, va_list arguments) {
    mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    return remember(next(path, flags, mode), path);
}

extern "C" int open(const char* path, int flags, ...) {
    static auto next = real<OpenFunction>("open");
    va_list arguments;
    va_start(arguments, flags);
    int fd = openAndRemember(next, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    static auto next = real<OpenFunction>("open64");
    va_list arguments;
    va_start(arguments, flags);
    int fd = openAndRemember(next, path, flags, arguments);
    va_end(arguments);
    return fd;
}

using OpenAtFunction = int (*)(int, const char*, int, ...);

int openAtAndRemember(OpenAtFunction next, int folder, const char* path, int flags,
                      va_list arguments) {
    mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    return remember(next(folder, path, flags, mode), path);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
    static auto next = real<OpenAtFunction>("openat");
    va_list arguments;
    va_start(arguments, flags);
    int fd = openAtAndRemember(next, folder, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    static auto next = real<OpenAtFunction>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    int fd = openAtAndRemember(next, folder, path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int fstat(int fd, struct stat* about) {
    static auto next = real<int (*)(int, struct stat*)>("fstat");
    if (fd == targetFd && targetFd >= 0 && fault().is("fstat")) return failWith(EIO);
    return next(fd, about);
}

extern "C" int fstat64(int fd, struct stat64* about) {
    static auto next = real<int (*)(int, struct stat64*)>("fstat64");
    if (fd == targetFd && targetFd >= 0 && fault().is("fstat")) return failWith(EIO);
    return next(fd, about);
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
    static auto next = real<int (*)(int, const char*, int)>("unlinkat");
    logCall("unlinkat", folder, path);
    return next(folder, path, flags);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (fd != targetFd || targetFd < 0) return next(fd, buffer, count);
    const Fault& chosen = fault();
    static const char* slowUntil = std::getenv("TABULOSE_FAULT_SLOW_UNTIL");
    if (chosen.is("slow") && (slowUntil == nullptr || access(slowUntil, F_OK) != 0)) {
        if (count > 64 * 1024) count = 64 * 1024;
        timespec pause{chosen.amount / 1000, (chosen.amount % 1000) * 1000000};
        nanosleep(&pause, nullptr);
    }
    if (chosen.is("read")) {
        if (bytesSoFar >= chosen.amount) return failWith(EIO);
        if (static_cast<long>(count) > chosen.amount - bytesSoFar)
            count = static_cast<size_t>(chosen.amount - bytesSoFar);
    }
    if ((chosen.is("truncate") || chosen.is("vanish") || chosen.is("command")) && !acted) {
        if (bytesSoFar >= chosen.amount) {
            acted = true;
            if (chosen.is("truncate")) [[maybe_unused]]
                int cut = truncate(chosen.path, chosen.amount);
            else if (chosen.is("vanish"))
                unlink(chosen.path);
            else
                runCommand();
        } else if (static_cast<long>(count) > chosen.amount - bytesSoFar) {
            count = static_cast<size_t>(chosen.amount - bytesSoFar);
        }
    }
    ssize_t got = next(fd, buffer, count);
    if (got > 0) bytesSoFar += got;
    return got;
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    bool full = fault().is("full");
    if (fd != targetFd || targetFd < 0 || !(fault().is("write") || full))
        return next(fd, buffer, count);
    long left = fault().amount - bytesSoFar;
    if (left <= 0) return failWith(full ? ENOSPC : EIO);
    if (static_cast<long>(count) > left) count = static_cast<size_t>(left);
    ssize_t done = next(fd, buffer, count);
    if (done > 0) bytesSoFar += done;
    return done;
}

extern "C" int fsync(int fd) {
    static auto next = real<int (*)(int)>("fsync");
    logCall("fsync", fd, nullptr);
    if (fd == targetFd && targetFd >= 0 && fault().is("fsync")) return failWith(EIO);
    if (fd == targetFd && targetFd >= 0 && fault().is("command-at-fsync") && !acted) {
        acted = true;
        runCommand();
    }
    return next(fd);
}

extern "C" int close(int fd) {
    static auto next = real<int (*)(int)>("close");
    bool target = fd == targetFd && targetFd >= 0;
    if (target) targetFd = -1;
    int result = next(fd);
    if (target && result == 0 && fault().is("close")) return failWith(EIO);
    return result;
}
