// What tabulose-batch is asked to do, read from a GNU-style command line.
#pragma once

#include <cstdint>
#include <vector>

// More jobs than this gain nothing and cost buffers; the default never exceeds it.
inline constexpr unsigned maxJobs = 256;

enum class Verbosity : unsigned char { quiet, normal, verbose };

struct BatchSettings {
    std::uint32_t spacesPerTab = 4;
    bool recursive = false;
    bool keepDate = false;
    bool force = false;
    bool followSymlinks = false;
    bool oneFileSystem = false;
    bool versionControl = false; // walk into .git and the like too
    bool dryRun = false;
    Verbosity verbosity = Verbosity::normal;
    unsigned jobs = 0; // 0: one per processor
    // Globs matched against the last part of a name; they point into the arguments.
    std::vector<const char*> includes;
    std::vector<const char*> excludes;
    std::vector<const char*> paths;
};

enum class CommandLine : unsigned char { run, help, version, usageError };

// Reads the arguments into settings. A usage error has been reported on standard
// error by the time it returns.
CommandLine readBatchOptions(BatchSettings& settings, int argumentCount, char** argumentList);

// The help and the version, on standard output.
void printBatchHelp();
void printBatchVersion();
