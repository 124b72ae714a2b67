// What the program has set up once it waits for its input: every signal that would
// end it is caught, the stop and continue signals too, a signal ignored by whoever
// started it stays ignored, and no signal is left held back. Read from the kernel's
// own account of the process while it waits to open a FIFO.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string program = TABULOSE_PATH;

std::uint64_t bitOf(int signalNumber) {
    return std::uint64_t{1} << (signalNumber - 1);
}

// The hexadecimal mask after "name:" in /proc/PID/status; 0 when it cannot be read.
std::uint64_t statusMask(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name + ":", 0) == 0)
            return std::stoull(line.substr(name.size() + 1), nullptr, 16);
    return 0;
}

TEST(Startup, CatchesEveryEndButLeavesTheIgnoredOnesIgnored) {
    const int ignored[] = {SIGHUP, SIGUSR1, SIGPIPE, SIGRTMIN + 1};
    std::uint64_t ignoredBits = 0;
    for (int signalNumber : ignored)
        ignoredBits |= bitOf(signalNumber);
    std::uint64_t endingBits = 0;
    for (int signalNumber :
         {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
          SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
          SIGVTALRM, SIGPROF, SIGSYS,  SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH})
        endingBits |= bitOf(signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        endingBits |= bitOf(signalNumber);

    TemporaryFolder folder;
    std::string fifo = folder / "in.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    pid_t child = ::fork();
    if (child == 0) {
        for (int signalNumber : ignored)
            ::signal(signalNumber, SIG_IGN);
        int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        if (::chdir(folder.path.c_str()) != 0) ::_exit(126);
        ::execl(program.c_str(), program.c_str(), "-S", "-I", "in.fifo", "-O", "out.txt",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Asleep with handlers in: waiting for a writer to the FIFO, its only wait.
    auto waiting = [child] {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        while (std::getline(status, line) && line.rfind("State:", 0) != 0) {
        }
        return line.find("S (sleeping)") != std::string::npos && statusMask(child, "SigCgt") != 0;
    };
    for (int tries = 0; tries < 1000 && !waiting(); ++tries)
        ::usleep(2000);
    ASSERT_TRUE(waiting()) << "the program never waited for its input";
    std::uint64_t caught = statusMask(child, "SigCgt");
    std::uint64_t ignoring = statusMask(child, "SigIgn");
    std::uint64_t held = statusMask(child, "SigBlk");
    int writer = ::open(fifo.c_str(), O_WRONLY);
    ::close(writer);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(ignoring & ignoredBits, ignoredBits) << "still ignored";
    EXPECT_EQ(caught & ignoredBits, 0u) << "never caught where ignored";
    EXPECT_EQ(caught & (endingBits & ~ignoredBits), endingBits & ~ignoredBits) << "all caught";
    EXPECT_EQ(held, 0u) << "nothing left held back";
}

} // namespace
