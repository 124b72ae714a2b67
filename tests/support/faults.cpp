// Faults on purpose, for the tests only: loaded with LD_PRELOAD into the real program,
// it makes system calls fail as the environment of the test asks. The program itself
// has no such switch.
//   TABULOSE_FAULT_CLOCK_AFTER=n   clock_gettime fails from its call n + 1 on
//   TABULOSE_FAULT_FILE=name       the file, named as the program opens it (the last
//                                  part of the name when it opens it in its folder), or
//                                  @aside for the output's copy written aside (unnamed,
//                                  or under a hidden name), that
//   TABULOSE_FAULT=kind:n          suffers one of these:
//     read:n      reads deliver n bytes in all, then fail with EIO
//     write:n     writes take n bytes in all, then fail with EIO
//     full:n      writes take n bytes in all, then fail with ENOSPC
//     close:0     closing it or a copy of it fails with EIO (it is closed all the same)
//     close-itself:0  closing its own descriptor, not a copy, fails with EIO (closed
//                 all the same)
//     fsync:0     syncing it fails with EIO
//     fstat:0     asking the system about it fails with EIO
//     truncate:n  once n bytes are read, another process cuts the file to n bytes
//     vanish:n    once n bytes are read, another process deletes the file
//     command:n   once n bytes are read, TABULOSE_FAULT_COMMAND runs with sh
//     command-at-fsync:0   TABULOSE_FAULT_COMMAND runs just before the file is synced
//     command-at-rename:n, command-at-link:n, command-at-unlink:n
//                 TABULOSE_FAULT_COMMAND runs just before the (n+1)th rename, link or
//                 unlink from or to that name (in its folder), once
//     unlink:0    removing that name fails with EIO
//     slow:n      every read waits n milliseconds first and delivers at most 64 KiB,
//                 until the file TABULOSE_FAULT_SLOW_UNTIL names exists, if it names one
//   TABULOSE_FAULT_LOG=path        every fsync, rename, link and unlinkat is logged
//                                  there, with the names of what it acts on
//   TABULOSE_FAULT_RAISE_AT_UNLINK=signal   the program signals itself just before
//                                  it first removes one of its hidden names
//   TABULOSE_FAULT_NO_TMPFILE=1    the file system makes no unnamed files (O_TMPFILE)
//   TABULOSE_FAULT_NO_RENAME2=1    the file system has no renameat2 (no swap, no
//                                  rename that refuses to replace)
//   TABULOSE_FAULT_SIGNAL_AFTER_STDERR=signal   the process is sent the signal once
//                                  its first write to standard error is done, and
//                                  that write returns only after 10 s
//   TABULOSE_FAULT_FIRST_THREAD=1  the first thread the program starts cannot be
//                                  started (EAGAIN)
// A file is known here by its descriptor, so the program's jobs share the process's one
// table of descriptors under it: a table of a job's own is refused (EPERM).
// It defines read and open itself: the C library's checked inline forms must stay out.
#undef _FORTIFY_SOURCE
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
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
    // The name, as the program passes it, is the chosen file.
    bool names(const char* name, int flags = 0) const {
        if (path == nullptr || name == nullptr) return false;
        if (std::strcmp(path, "@aside") != 0) return std::strcmp(name, path) == 0;
#if defined(O_TMPFILE)
        if ((flags & O_TMPFILE) == O_TMPFILE) return true;
#endif
        return std::strncmp(name, ".tabulose-", 10) == 0;
    }
};

const Fault& fault() {
    static const Fault chosen;
    return chosen;
}

int targetFd = -1;   // the chosen file's descriptor while it is open
int targetCopy = -1; // a copy of it, made with dup
long bytesSoFar = 0;
bool acted = false;  // a truncate, vanish or command happens once
long namedCalls = 0; // renames, links or unlinks of the chosen name so far

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

int remember(int fd, const char* path, int flags) {
    if (fd >= 0 && fault().names(path, flags)) {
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

// What the descriptor refers to, with "(unnamed)" for a file that has no name yet.
void describe(int fd, char (&target)[4096]) {
    target[0] = '\0';
    if (fd == AT_FDCWD) {
        if (::getcwd(target, sizeof target) == nullptr) target[0] = '\0';
        return;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return;
    target[length] = '\0';
    char* slash = std::strrchr(target, '/');
    const char deleted[] = " (deleted)";
    std::size_t tail = sizeof deleted - 1;
    if (slash != nullptr && slash[1] == '#' && static_cast<std::size_t>(length) > tail &&
        std::strcmp(target + length - tail, deleted) == 0)
        std::strcpy(slash + 1, "(unnamed)");
}

// A hidden name of the program's own, ".tabulose-" and its digits, as ".tabulose-*".
const char* shown(const char* leaf) {
    return leaf != nullptr && std::strncmp(leaf, ".tabulose-", 10) == 0 ? ".tabulose-*" : leaf;
}

// Appends "what name [name]" to the log, each name being what the descriptor refers to
// and the part of the name after it.
void logCall(const char* what, int fd, const char* leaf, int otherFd = -1,
             const char* otherLeaf = nullptr) {
    static const char* path = std::getenv("TABULOSE_FAULT_LOG");
    if (path == nullptr) return;
    char line[8400];
    char target[4096];
    describe(fd, target);
    leaf = shown(leaf);
    int count = std::snprintf(line, sizeof line, "%s %s%s%s", what, target,
                              leaf != nullptr ? "/" : "", leaf != nullptr ? leaf : "");
    if (otherLeaf != nullptr) {
        char other[4096];
        describe(otherFd, other);
        count += std::snprintf(line + count, sizeof line - static_cast<std::size_t>(count),
                               " %s/%s", other, shown(otherLeaf));
    }
    count += std::snprintf(line + count, sizeof line - static_cast<std::size_t>(count), "\n");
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

bool isUnnamed(int flags) {
#if defined(O_TMPFILE)
    return (flags & O_TMPFILE) == O_TMPFILE;
#else
    (void)flags;
    return false;
#endif
}

bool hasMode(int flags) {
    return (flags & O_CREAT) != 0 || isUnnamed(flags);
}

bool refusesUnnamed(int flags) {
    static const bool none = isSet("TABULOSE_FAULT_NO_TMPFILE");
    return none && isUnnamed(flags);
}

// Both names of open lead here; the mode is there only when a file may be created.
int openAndRemember(OpenFunction next, const char* path, int flags, va_list arguments) {
    mode_t mode = hasMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    if (refusesUnnamed(flags)) return failWith(EOPNOTSUPP);
    return remember(next(path, flags, mode), path, flags);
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
    mode_t mode = hasMode(flags) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
    if (refusesUnnamed(flags)) return failWith(EOPNOTSUPP);
    return remember(next(folder, path, flags, mode), path, flags);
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

// A rename, link or unlink of the chosen name: the command runs first, if it is due.
bool touchesChosen(const char* kind, const char* from, const char* to) {
    if (!fault().names(from) && !fault().names(to)) return false;
    if (fault().is(kind) && !acted && namedCalls++ == fault().amount) {
        acted = true;
        runCommand();
    }
    return true;
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
    static auto next = real<int (*)(int, const char*, int)>("unlinkat");
    logCall("unlinkat", folder, path);
    static long raised = numberFrom(std::getenv("TABULOSE_FAULT_RAISE_AT_UNLINK"));
    if (raised > 0 && std::strncmp(path, ".tabulose-", 10) == 0) {
        int signalNumber = static_cast<int>(raised);
        raised = 0;
        ::raise(signalNumber);
    }
    if (touchesChosen("command-at-unlink", path, nullptr) && fault().is("unlink"))
        return failWith(EIO);
    return next(folder, path, flags);
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    logCall("renameat", fromFolder, from, toFolder, to);
    touchesChosen("command-at-rename", from, to);
    return next(fromFolder, from, toFolder, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
    static auto next = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    static const bool none = isSet("TABULOSE_FAULT_NO_RENAME2");
    if (none) return failWith(EINVAL);
    logCall(flags == RENAME_EXCHANGE ? "exchange" : "renameat2", fromFolder, from, toFolder, to);
    touchesChosen("command-at-rename", from, to);
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    // An unnamed file is linked through itself, or its descriptor's name in /proc.
    int fd = -1;
    const char* shownFrom = from;
    if ((flags & AT_EMPTY_PATH) != 0 && *from == '\0') {
        shownFrom = nullptr;
    } else if (std::sscanf(from, "/proc/self/fd/%d", &fd) == 1) {
        fromFolder = fd;
        shownFrom = nullptr;
    }
    logCall("linkat", fromFolder, shownFrom, toFolder, to);
    touchesChosen("command-at-link", from, to);
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int dup(int fd) {
    static auto next = real<int (*)(int)>("dup");
    int copy = next(fd);
    if (fd == targetFd && targetFd >= 0 && copy >= 0) targetCopy = copy;
    return copy;
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static auto next = real<ssize_t (*)(int, void*, size_t)>("read");
    if (fd != targetFd || targetFd < 0) return next(fd, buffer, count);
    const Fault& chosen = fault();
    static const char* slowUntil = std::getenv("TABULOSE_FAULT_SLOW_UNTIL");
    if (chosen.is("slow") && (slowUntil == nullptr || access(slowUntil, F_OK) != 0)) {
        constexpr size_t mostAtOnce = size_t{64} * 1024;
        if (count > mostAtOnce) count = mostAtOnce;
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
    if (fd == STDERR_FILENO) {
        // Sent once; the wait is time for it to act, which ends the process.
        static long signalNumber = numberFrom(std::getenv("TABULOSE_FAULT_SIGNAL_AFTER_STDERR"));
        if (signalNumber > 0) {
            ssize_t done = next(fd, buffer, count);
            kill(getpid(), static_cast<int>(signalNumber));
            signalNumber = 0;
            for (int waited = 0; waited < 1000; ++waited) {
                timespec pause{0, 10000000};
                nanosleep(&pause, nullptr);
            }
            return done;
        }
    }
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

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    static auto next =
        real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
    static bool refused = !isSet("TABULOSE_FAULT_FIRST_THREAD");
    if (!refused) {
        refused = true;
        return EAGAIN;
    }
    return next(thread, attributes, start, argument);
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
    bool target = (fd == targetFd || fd == targetCopy) && fd >= 0;
    bool itself = fd == targetFd && fd >= 0;
    if (fd == targetFd) targetFd = -1;
    if (fd == targetCopy) targetCopy = -1;
    int result = next(fd);
    if (target && result == 0 && fault().is("close")) return failWith(EIO);
    if (itself && result == 0 && fault().is("close-itself")) return failWith(EIO);
    return result;
}

extern "C" int close_range(unsigned first, unsigned last, int flags) {
    static auto next = real<int (*)(unsigned, unsigned, int)>("close_range");
    if ((static_cast<unsigned>(flags) & CLOSE_RANGE_UNSHARE) != 0) return failWith(EPERM);
    return next(first, last, flags);
}
