// The cost of one run on a small file: each command started ROUNDS times, the
// commands interleaved and their order rotated from round to round, so that no one
// always runs first or after the same neighbour; each writes a new output file. The
// references are `true` (starting a process), `cat` and `cp` (a copy) and the tools a
// user would take instead. Prints a Markdown table of median wall times, the spread
// from the 10th to the 90th percentile, and the ratio of each round's time to that
// round's `true`, median and spread. With an unchecked copy of the program, it runs
// that too: the difference is what the self-check costs in a whole run.
//   small_files ROUNDS INPUT OUTPUT TABULOSE [UNCHECKED_COPY]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string name;
    std::vector<std::string> words = {};
    bool inputOnStdin = false;   // < INPUT
    bool outputOnStdout = false; // > OUTPUT; otherwise standard output is /dev/null
    std::vector<double> microseconds = {};
};

double now() {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    return static_cast<double>(at.tv_sec) * 1e6 + static_cast<double>(at.tv_nsec) / 1e3;
}

bool runOnce(Command& command, const std::string& input, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 0, command.inputOnStdin ? input.c_str() : "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1,
                                     command.outputOnStdout ? output.c_str() : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (std::string& word : command.words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // Each command makes a new file, so none pays for emptying another's.
    unlink(output.c_str());
    double start = now();
    pid_t child = 0;
    int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    int status = 0;
    waitpid(child, &status, 0);
    command.microseconds.push_back(now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    auto at = static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
    return values[at];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: small_files ROUNDS INPUT OUTPUT TABULOSE [UNCHECKED_COPY]\n");
        return 2;
    }
    int rounds = std::atoi(argv[1]);
    std::string input = argv[2];
    std::string output = argv[3];
    std::vector<Command> commands = {
        {"true", {"true"}},
        {"cat", {"cat"}, true, true},
        {"cp", {"cp", input, output}},
        {"unexpand -a", {"unexpand", "-a"}, true, true},
        {"sed 's/    /\\t/g'", {"sed", "s/    /\t/g"}, true, true},
        {"tabulose -S", {argv[4], "-S", "-I", input, "-O", output}},
    };
    const std::size_t checked = commands.size() - 1;
    if (argc == 6)
        commands.push_back(
            {"tabulose -S, without the self-check", {argv[5], "-S", "-I", input, "-O", output}});
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            Command& command = commands[(i + static_cast<std::size_t>(round)) % commands.size()];
            if (!runOnce(command, input, output)) {
                std::fprintf(stderr, "%s failed\n", command.name.c_str());
                return 1;
            }
        }
    }
    // Each round's time over that round's `true`, so that a slow spell of the machine
    // moves both alike.
    std::printf("| command | median µs | 10th-90th percentile µs | median / true | 10th-90th "
                "percentile / true |\n");
    std::printf("|---|---:|---:|---:|---:|\n");
    const std::vector<double>& base = commands[0].microseconds;
    for (const Command& command : commands) {
        std::vector<double> ratios;
        for (std::size_t r = 0; r < command.microseconds.size(); ++r)
            ratios.push_back(command.microseconds[r] / base[r]);
        std::printf("| %s | %.0f | %.0f-%.0f | %.2f | %.2f-%.2f |\n", command.name.c_str(),
                    percentile(command.microseconds, 0.5), percentile(command.microseconds, 0.1),
                    percentile(command.microseconds, 0.9), percentile(ratios, 0.5),
                    percentile(ratios, 0.1), percentile(ratios, 0.9));
    }
    if (argc == 6) {
        double cost = percentile(commands[checked].microseconds, 0.5) -
                      percentile(commands[checked + 1].microseconds, 0.5);
        std::printf("\nThe self-check, cold, in a whole run: %.0f µs (the difference of the "
                    "medians).\n",
                    cost);
    }
    return 0;
}
