// Running the built program for the tests, and small file helpers.
#include "run_program.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a program in a child process, waits for it and hands back its output, exit status or
// signal, and run time. Both output streams go to temporary files, which are read once the child
// has ended, so it never waits for a reader as it could with a pipe. Runs with faults pass their
// settings through the test process's own environment, which the child inherits, so they must not
// overlap with other runs in that process. Two helpers prepare input text and file times.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::string& standardInput, int asUser) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        // Never the tests' own input, which may be a terminal that a key wait would hang
        // on: when the file is not there (a row may have moved it), an empty input.
        int in = ::open(standardInput.c_str(), O_RDONLY);
        if (in < 0) in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0) ::_exit(125);
        ::dup2(fileno(out), 1);
        ::dup2(fileno(err), 2);
        // The input is opened before this step, so a relative path for it counts from the tests'
        // own folder, while a relative program path counts from the new one.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (asUser >= 0 && ::geteuid() == 0 &&
            (::setgid(static_cast<gid_t>(asUser)) != 0 ||
             ::setuid(static_cast<uid_t>(asUser)) != 0))
            ::_exit(126);
        std::vector<char*> argv;
        std::string name = program;
        argv.push_back(name.data());
        // execv takes pointers to writable characters, so the words are copied; copies must not
        // change once argv points into it.
        std::vector<std::string> copies = arguments;
        for (auto& word : copies)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramResult result;
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    auto slurp = [](std::FILE* file) {
        std::string all;
        // The child wrote through the same open file, which leaves the shared position at the end.
        std::rewind(file);
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            all.append(chunk, got);
        std::fclose(file);
        return all;
    };
    result.out = slurp(out);
    result.err = slurp(err);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProgramResult runWithFaults(const std::string& library, const Faults& faults,
                            const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& folder, const std::string& standardInput) {
    const std::string yes = "1", no = "";
    const std::string raised =
        faults.raiseAtUnlink != 0 ? std::to_string(faults.raiseAtUnlink) : "";
    const std::string signalled =
        faults.signalAfterStandardError != 0 ? std::to_string(faults.signalAfterStandardError) : "";
    const std::pair<const char*, const std::string*> settings[] = {
        {"TABULOSE_FAULT_FILE", &faults.file},
        {"TABULOSE_FAULT", &faults.fault},
        {"TABULOSE_FAULT_COMMAND", &faults.command},
        {"TABULOSE_FAULT_LOG", &faults.log},
        {"TABULOSE_FAULT_NO_TMPFILE", faults.noUnnamedFiles ? &yes : &no},
        {"TABULOSE_FAULT_NO_RENAME2", faults.noRenameat2 ? &yes : &no},
        {"TABULOSE_FAULT_RAISE_AT_UNLINK", &raised},
        {"TABULOSE_FAULT_SIGNAL_AFTER_STDERR", &signalled},
        {"TABULOSE_FAULT_FIRST_THREAD", faults.noFirstThread ? &yes : &no},
    };
    ::setenv("LD_PRELOAD", library.c_str(), 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    // Only programs started from now on see these variables; the loader reads LD_PRELOAD when a
    // program starts.
    for (auto [name, value] : settings)
        if (!value->empty()) ::setenv(name, value->c_str(), 1);
    ProgramResult result = runProgram(program, arguments, folder, standardInput);
    ::unsetenv("LD_PRELOAD");
    // Every name is removed, set or not, so that the next run does not inherit a fault.
    for (auto [name, value] : settings)
        ::unsetenv(name);
    return result;
}

std::string codeLikeText(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += std::string(static_cast<std::size_t>(line % 13), ' ') +
                "value = " + std::to_string(line) + ";" +
                std::string(static_cast<std::size_t>(line % 7), ' ') + "// why\n";
    return text;
}

void ageFile(const std::string& path) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}
