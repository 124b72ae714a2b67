// tabulose-batch's system services on POSIX.
#include "batch/system.hpp"

#include "fatal/posix/stop.hpp"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sched.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#endif
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The first failure to write there, other than a closed pipe, for the end of the run.
std::atomic<int> standardErrorError{0};

// ThreadSanitizer knows a descriptor by its number alone, process-wide: under it the
// jobs share one table, lest two tables' same number be taken for one file.
#if defined(__SANITIZE_THREAD__)
#define TABLES_SHARED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TABLES_SHARED 1
#endif
#endif
#if defined(__linux__) && defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd) &&                   \
    defined(CLOSE_RANGE_UNSHARE) && !defined(TABLES_SHARED)
#define OWN_TABLES 1
// The process itself, through which a job copies a folder from the process's table.
int processFd = -1;
#endif

} // namespace

unsigned processorCount() {
#if defined(__linux__)
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::size_t allowOpenFiles(std::size_t descriptors) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < descriptors) {
        rlim_t wanted = static_cast<rlim_t>(descriptors);
        if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) wanted = limit.rlim_max;
        rlimit raised{wanted, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = wanted;
    }
    std::size_t allowed =
        limit.rlim_cur == RLIM_INFINITY ? descriptors : static_cast<std::size_t>(limit.rlim_cur);
    // Those open already, inherited from whoever started us, take their places below the
    // limit; counted where the limit is low enough for them to matter.
    std::size_t open = 0;
    for (int fd = 0; allowed < 1024 && fd < static_cast<int>(allowed); ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++open;
    // The table of descriptors grown to its size now, while one thread uses it: grown
    // later, each doubling waits until every processor has let go of the old table.
    // Any open descriptor will do for the copy that makes it grow.
    auto highest = static_cast<int>((descriptors < allowed ? descriptors : allowed) - 1);
    int probe = -1;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO && probe < 0; ++fd)
        probe = ::fcntl(fd, F_DUPFD_CLOEXEC, highest);
    if (probe >= 0) ::close(probe);
    return allowed - open;
}

int holdFolder(int folderFd) {
    if (folderFd < 0) return -1;
    return ::fcntl(folderFd, F_DUPFD_CLOEXEC, 3);
}

void releaseFolder(int folderFd) {
    if (folderFd >= 0) ::close(folderFd);
}

#if defined(OWN_TABLES)
bool jobsMayOwnDescriptors() {
    static const bool may = [] {
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
        if (fd < 0) return false;
        // Where the kernel has it, a sandbox may still refuse it.
        int copy = static_cast<int>(::syscall(SYS_pidfd_getfd, fd, fd, 0));
        if (copy < 0) {
            ::close(fd);
            return false;
        }
        ::close(copy);
        processFd = fd;
        return true;
    }();
    return may;
}

bool ownDescriptors(std::size_t descriptors) {
    if (processFd < 0) return false;
    // Copied only as far as the standard streams and the process's descriptor, which
    // the job needs; any other a copy would hold open until the job ends.
    auto last = static_cast<unsigned>(processFd);
    if (::close_range(last < 3 ? 3 : last + 1, ~0U, CLOSE_RANGE_UNSHARE) != 0) return false;
    if (last > 3) ::close_range(3, last - 1, 0);
    // Grown now, while no other thread shares it: later, each growth would wait for
    // every processor to let go of the old table.
    int probe = ::fcntl(processFd, F_DUPFD_CLOEXEC, static_cast<int>(descriptors));
    if (probe >= 0) ::close(probe);
    return true;
}

int ownFolder(int folderFd) {
    return static_cast<int>(::syscall(SYS_pidfd_getfd, processFd, folderFd, 0));
}

bool pathsInMemory(const std::vector<const char*>& paths) {
    struct statfs about {};
    return !paths.empty() && ::statfs(paths.front(), &about) == 0 &&
           (about.f_type == TMPFS_MAGIC || about.f_type == RAMFS_MAGIC);
}
#else
bool jobsMayOwnDescriptors() {
    return false;
}

bool ownDescriptors(std::size_t) {
    return false;
}

int ownFolder(int) {
    errno = ENOSYS;
    return -1;
}

bool pathsInMemory(const std::vector<const char*>&) {
    return false;
}
#endif

bool standardErrorIsTerminal() {
    const char* term = std::getenv("TERM");
    return ::isatty(STDERR_FILENO) == 1 && !(term != nullptr && std::strcmp(term, "dumb") == 0);
}

int standardErrorColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

bool standardErrorInForeground() {
    pid_t foreground = ::tcgetpgrp(STDERR_FILENO);
    return foreground < 0 || foreground == ::getpgrp();
}

void writeStandardError(const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t done = ::write(STDERR_FILENO, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // No one reads it any more: the run ends as a closed pipe ends a program.
            if (done < 0 && errno == EPIPE) {
                stopBy(SIGPIPE);
            } else {
                int expected = 0;
                standardErrorError.compare_exchange_strong(expected, done < 0 ? errno : EIO);
            }
            return;
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

int standardErrorFailure() {
    return standardErrorError.load();
}

bool namesAreUtf8() {
    std::setlocale(LC_CTYPE, "");
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

void expandWildcards(std::vector<const char*>&, std::vector<const char*>&,
                     std::deque<std::string>&) {} // the shell has done it

bool asksForHelp(const char*) {
    return false;
}
