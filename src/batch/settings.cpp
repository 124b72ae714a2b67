// The command line, read with getopt_long: options anywhere before "--", the paths
// in the order given, and a usage error said once with a hint to --help.
#include "batch/settings.hpp"

#include "batch/editorconfig.hpp"
#include "batch/system.hpp"
#include "console/report.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <getopt.h>

namespace {

enum LongOnly : int {
    followSymlinksOption = 256,
    oneFileSystemOption,
    includeOption,
    excludeOption,
    versionControlOption,
    checkOption,
    leadingOption,
    filesFromOption,
    editorConfigOption,
    helpOption,
    versionOption,
};

const option longOptions[] = {
    {"spaces", required_argument, nullptr, 'D'},
    {"recursive", no_argument, nullptr, 'r'},
    {"keep-date", no_argument, nullptr, 'k'},
    {"force", no_argument, nullptr, 'f'},
    {"follow-symlinks", no_argument, nullptr, followSymlinksOption},
    {"one-file-system", no_argument, nullptr, oneFileSystemOption},
    {"include", required_argument, nullptr, includeOption},
    {"exclude", required_argument, nullptr, excludeOption},
    {"vcs-folders", no_argument, nullptr, versionControlOption},
    {"jobs", required_argument, nullptr, 'j'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"check", no_argument, nullptr, checkOption},
    {"null", no_argument, nullptr, 'z'},
    {"leading", no_argument, nullptr, leadingOption},
    {"files0-from", required_argument, nullptr, filesFromOption},
    {"editorconfig", no_argument, nullptr, editorConfigOption},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, helpOption},
    {"version", no_argument, nullptr, versionOption},
    {nullptr, 0, nullptr, 0},
};

// "tabulose-batch: " + the message's parts, then the hint, on standard error at once.
CommandLine usageError(const char* first, const char* second = "", const char* third = "",
                       const char* fourth = "") {
    char message[1024];
    std::snprintf(message, sizeof message, "%s%s%s%s", first, second, third, fourth);
    constexpr char hint[] = "Try 'tabulose-batch --help' for more information.\n";
    char lines[reportCapacity + sizeof hint];
    std::size_t length = formatReport(lines, "tabulose-batch", nullptr, nullptr, refusal(message));
    std::memcpy(lines + length, hint, sizeof hint);
    reportFixedLine(Reporter{"tabulose-batch", nullptr}, {lines, length + sizeof hint - 1});
    return CommandLine::usageError;
}

// Decimal digits only, nothing before or after them, and no more than most.
bool readNumber(const char* text, std::uint64_t most, std::uint64_t& number) {
    if (text == nullptr || *text == '\0') return false;
    std::uint64_t value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(*text - '0');
        if (value > most) return false;
    }
    number = value;
    return true;
}

// The long option a word names, in full or by a part only it begins with; null if none,
// and ambiguous set when several begin with it.
const option* longOptionNamed(const char* name, std::size_t length, bool& ambiguous) {
    const option* found = nullptr;
    int matches = 0;
    for (const option* candidate = longOptions; candidate->name != nullptr; ++candidate) {
        if (std::strncmp(candidate->name, name, length) != 0) continue;
        if (candidate->name[length] == '\0') return candidate;
        found = candidate;
        ++matches;
    }
    ambiguous = matches > 1;
    return matches == 1 ? found : nullptr;
}

// The word that getopt_long found wrong, said the same whichever getopt_long found it:
// a long option by its name, a letter by itself.
CommandLine badOption(int argumentCount, char** argumentList, int letter) {
    // Inside a group of letters the scan is still on that word; past a long option it
    // is on the next.
    const char* current = optind < argumentCount ? argumentList[optind] : nullptr;
    bool inGroup = letter > 0 && letter < 256 && current != nullptr && current[0] == '-' &&
                   current[1] != '-' && std::strchr(current + 1, letter) != nullptr;
    const char* word = optind > 0 && !inGroup ? argumentList[optind - 1] : nullptr;
    if (word != nullptr && std::strncmp(word, "--", 2) == 0) {
        std::size_t length = std::strcspn(word + 2, "=");
        bool ambiguous = false;
        const option* named = longOptionNamed(word + 2, length, ambiguous);
        char shown[256];
        std::snprintf(shown, sizeof shown, "--%.*s", static_cast<int>(length), word + 2);
        if (ambiguous) return usageError("option '", shown, "' is ambiguous");
        if (named == nullptr) return usageError("unknown option '", word, "'");
        std::snprintf(shown, sizeof shown, "--%s", named->name);
        if (named->has_arg == no_argument)
            return usageError("option '", shown, "' takes no argument");
        return usageError("option '", shown, "' needs an argument");
    }
    char shown[3] = {'-', static_cast<char>(letter != 0 ? letter : '?'), '\0'};
    const char* takes = std::strchr("Dj", letter);
    if (letter != 0 && takes != nullptr)
        return usageError("option '", shown, "' needs an argument");
    return usageError("unknown option '", shown, "'");
}

// "-" is standard input, once; --files0-from names the files instead of the command line.
CommandLine takePaths(BatchSettings& settings, int argumentCount, char** argumentList) {
    if (settings.check && settings.dryRun) return usageError("--check and --dry-run together");
    for (int index = optind; index < argumentCount; ++index) {
        if (std::strcmp(argumentList[index], "-") != 0) {
            settings.paths.push_back(argumentList[index]);
        } else if (settings.standardInput) {
            return usageError("standard input ('-') named twice");
        } else {
            settings.standardInput = true;
        }
    }
    if (settings.filesFrom != nullptr) {
        if (settings.standardInput || !settings.paths.empty())
            return usageError("names on the command line and --files0-from too");
        return CommandLine::run;
    }
    if (settings.paths.empty() && !settings.standardInput)
        return usageError("no file or folder named");
    return CommandLine::run;
}

} // namespace

CommandLine readBatchOptions(BatchSettings& settings, int argumentCount, char** argumentList) {
    optind = 0; // from the start, whatever a reading before left behind
    opterr = 0;
    for (int index = 1; index < argumentCount && std::strcmp(argumentList[index], "--") != 0;
         ++index)
        if (asksForHelp(argumentList[index])) return CommandLine::help;
    for (;;) {
        int longIndex = -1;
        int letter =
            getopt_long(argumentCount, argumentList, ":D:rkfj:nzqv", longOptions, &longIndex);
        if (letter == -1) break;
        std::uint64_t number = 0;
        switch (letter) {
        case 'D':
            // Unlike tabulose -D, which reads what it can: a wrong number converts a tree
            // by a rule no one asked for.
            if (!readNumber(optarg, UINT32_MAX, number))
                return usageError(longIndex >= 0 ? "option '--spaces'" : "option '-D'",
                                  " needs a number from 0 to 4294967295, not '", optarg, "'");
            settings.spacesPerTab = static_cast<std::uint32_t>(number);
            break;
        case 'r':
            settings.recursive = true;
            break;
        case 'k':
            settings.keepDate = true;
            break;
        case 'f':
            settings.force = true;
            break;
        case followSymlinksOption:
            settings.followSymlinks = true;
            break;
        case oneFileSystemOption:
            settings.oneFileSystem = true;
            break;
        case includeOption:
            settings.includes.push_back(optarg);
            break;
        case excludeOption:
            settings.excludes.push_back(optarg);
            break;
        case versionControlOption:
            settings.versionControl = true;
            break;
        case 'j':
            if (!readNumber(optarg, maxJobs, number) || number == 0)
                return usageError("the number of jobs must be from 1 to 256, not '", optarg, "'");
            settings.jobs = static_cast<unsigned>(number);
            break;
        case 'n':
            settings.dryRun = true;
            break;
        case checkOption:
            settings.check = true;
            break;
        case 'z':
            settings.nullTerminated = true;
            break;
        case leadingOption:
            settings.leading = true;
            break;
        case filesFromOption:
            settings.filesFrom = optarg;
            break;
        case editorConfigOption:
            if (!editorConfigBuilt())
                return usageError("option '--editorconfig' is not in this build: ",
                                  editorConfigAbsence());
            settings.editorConfig = true;
            break;
        case 'q':
            settings.verbosity = Verbosity::quiet;
            break;
        case 'v':
            settings.verbosity = Verbosity::verbose;
            break;
        case helpOption:
            return CommandLine::help;
        case versionOption:
            return CommandLine::version;
        default: // '?' or ':', as each getopt_long has it
            return badOption(argumentCount, argumentList, optopt);
        }
    }
    return takePaths(settings, argumentCount, argumentList);
}
