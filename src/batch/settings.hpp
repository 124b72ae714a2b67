// What tabulose-batch is asked to do, read from a GNU-style command line.
#pragma once

#include <cstdint>
#include <vector>

// More jobs than this gain nothing and cost buffers; the default never exceeds it.
inline constexpr unsigned maxJobs = 256;
// The most jobs that --check takes unless told.
inline constexpr unsigned checkJobs = 5;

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
    bool check = false;              // change nothing; name on standard output what would change
    bool nullTerminated = false;     // those names end in NUL bytes, not line breaks
    bool leading = false;            // convert indentation only
    bool editorConfig = false;       // each file's .editorconfig decides
    const char* filesFrom = nullptr; // a NUL-separated list of names, "-" for standard input
    Verbosity verbosity = Verbosity::normal;
    unsigned jobs = 0; // 0: one per processor
    // Globs matched against the last part of a name; they point into the arguments.
    std::vector<const char*> includes;
    std::vector<const char*> excludes;
    std::vector<const char*> paths;
    bool standardInput = false; // "-" was among the paths, and is not in them
};

enum class CommandLine : unsigned char { run, help, version, usageError };

// Reads the arguments into settings. A usage error has been reported on standard
// error by the time it returns.
CommandLine readBatchOptions(BatchSettings& settings, int argumentCount, char** argumentList);

// The help and the version, on standard output.
void printBatchHelp();
void printBatchVersion();
