// tabulose-batch's portable parts: the command line and its errors, the summary, the
// progress line and the name globs.
#include "batch/progress_line.hpp"
#include "batch/settings.hpp"
#include "batch/tally.hpp"
#include "batch/walk.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for what main receives: words owns the characters and pointers is the argv made from
// them. A copy's pointers would still lead into the strings of the one it was copied from, so an
// Arguments is built in place and left there.
struct Arguments {
    std::vector<std::string> words;
    std::vector<char*> pointers;
    explicit Arguments(std::vector<std::string> after) : words(std::move(after)) {
        // The program's name goes in before any pointer is taken: inserting moves the other
        // strings, and a short string commonly keeps its characters inside itself, so earlier
        // pointers would be left dangling.
        words.insert(words.begin(), "tabulose-batch");
        for (auto& word : words)
            pointers.push_back(word.data());
        // The null that ends an argv. It is not counted in argc, which is taken from words: for
        // {"a"} argc is 2 while pointers has three entries.
        pointers.push_back(nullptr);
    }
};

// The settings point into the arguments, which live as long as the reading.
struct Reading {
    explicit Reading(std::vector<std::string> after) : arguments(std::move(after)) {}
    Arguments arguments;
    CommandLine outcome = CommandLine::usageError;
    BatchSettings settings;
    std::string errors;
};

// Reads one command line as the program would, keeping the outcome, the settings and what went to
// standard error. The Reading is on the heap, so handing it back moves only the owning pointer,
// and the settings' globs and paths still point at live characters.
std::unique_ptr<Reading> readArguments(std::vector<std::string> after) {
    auto reading = std::make_unique<Reading>(std::move(after));
    // Googletest allows one capture of standard error at a time, so this one is ended right after
    // the call, before the next row starts its own.
    testing::internal::CaptureStderr();
    reading->outcome =
        readBatchOptions(reading->settings, static_cast<int>(reading->arguments.words.size()),
                         reading->arguments.pointers.data());
    reading->errors = testing::internal::GetCapturedStderr();
    return reading;
}

// The settings in a short notation, to compare a row with.
std::string describe(const BatchSettings& s) {
    // The order here is fixed, whatever the order on the command line: tab width, jobs, flags,
    // verbosity, then includes with +, excludes with - and paths in brackets. An expected text
    // must follow it, as "D8 j3 r k f n v [a] [b]" does for "-rkfnv -D8 -j 3 a b".
    std::string text = "D";
    text.append(std::to_string(s.spacesPerTab)).append(" j").append(std::to_string(s.jobs));
    // Only the first entry names its type: the list's element type is deduced from it, and the
    // bare braces after it could not supply one.
    for (auto [flag, name] : {std::pair{s.recursive, " r"},
                              {s.keepDate, " k"},
                              {s.force, " f"},
                              {s.followSymlinks, " follow"},
                              {s.oneFileSystem, " xdev"},
                              {s.dryRun, " n"}})
        if (flag) text += name;
    // Any other verbosity adds nothing, so a row without q or v also checks that neither was set.
    text += s.verbosity == Verbosity::quiet ? " q" : s.verbosity == Verbosity::verbose ? " v" : "";
    for (const char* glob : s.includes)
        text.append(" +").append(glob);
    for (const char* glob : s.excludes)
        text.append(" -").append(glob);
    for (const char* path : s.paths)
        text.append(" [").append(path).append("]");
    return text;
}

TEST(BatchOptions, ReadEveryOptionInShortAndLongForm) {
    // The row with a path alone pins the defaults, a tab width of 4 and j0 where no number of jobs
    // was given. The others cover short flags joined in one word, a value attached or in the next
    // word, and a long name cut short, as --spa for --spaces.
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{"a"}, "D4 j0 [a]"},
        {{"-rkfnv", "-D8", "-j", "3", "a", "b"}, "D8 j3 r k f n v [a] [b]"},
        {{"--recursive", "--keep-date", "--force", "--dry-run", "--quiet", "--spaces=2",
          "--jobs=256", "a"},
         "D2 j256 r k f n q [a]"},
        {{"--follow-symlinks", "--one-file-system", "a"}, "D4 j0 follow xdev [a]"},
        {{"--include=*.c", "--include", "*.h", "--exclude=.git", "a"}, "D4 j0 +*.c +*.h -.git [a]"},
        // Options after the paths count too, up to "--".
        {{"a", "-r", "--", "-v"}, "D4 j0 r [a] [-v]"},
        // -D takes every number from 0 to 4294967295, in decimal digits.
        {{"-D", "0", "a"}, "D0 j0 [a]"},
        {{"--spaces", "007", "a"}, "D7 j0 [a]"},
        {{"--spa=4294967295", "a"}, "D4294967295 j0 [a]"},
        // The last of -q and -v wins.
        {{"-q", "-v", "a"}, "D4 j0 v [a]"},
    };
    for (const auto& [words, expected] : rows) {
        // Each row gets a fresh Reading, so no setting carries over from the row before.
        auto reading = readArguments(words);
        EXPECT_EQ(reading->outcome, CommandLine::run) << testing::PrintToString(words);
        EXPECT_EQ(describe(reading->settings), expected) << testing::PrintToString(words);
        EXPECT_EQ(reading->errors, "");
    }
}

TEST(BatchOptions, RefuseAWrongCommandLineWithOneLineAndAHint) {
    // Each row holds only the middle of the message. An option cut short is named in full once it
    // is certain, so --verb is reported as --verbose, while --f, which fits both --force and
    // --follow-symlinks, is quoted as typed. From joined flags such as -xr only the wrong letter
    // is named. 4294967296 is the first number past the range.
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{}, "no file or folder named"},
        {{"-r"}, "no file or folder named"},
        {{"-x", "a"}, "unknown option '-x'"},
        {{"-rx", "a"}, "unknown option '-x'"},
        {{"--force", "-xr", "a"}, "unknown option '-x'"},
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"--help=yes", "a"}, "option '--help' takes no argument"},
        {{"--verb=1", "a"}, "option '--verbose' takes no argument"},
        {{"--f", "a"}, "option '--f' is ambiguous"},
        {{"a", "-j"}, "option '-j' needs an argument"},
        {{"a", "--jobs"}, "option '--jobs' needs an argument"},
        {{"a", "-D"}, "option '-D' needs an argument"},
        {{"-j", "0", "a"}, "the number of jobs must be from 1 to 256, not '0'"},
        {{"-j", "257", "a"}, "the number of jobs must be from 1 to 256, not '257'"},
        {{"--jobs=2x", "a"}, "the number of jobs must be from 1 to 256, not '2x'"},
        {{"-j", "", "a"}, "the number of jobs must be from 1 to 256, not ''"},
        // Not read as tabulose reads its -D: a wrong number would convert a whole tree.
        {{"-D", "abc", "a"}, "option '-D' needs a number from 0 to 4294967295, not 'abc'"},
        {{"--spaces=four", "a"},
         "option '--spaces' needs a number from 0 to 4294967295, not 'four'"},
        {{"-D", "", "a"}, "option '-D' needs a number from 0 to 4294967295, not ''"},
        {{"-D4x", "a"}, "option '-D' needs a number from 0 to 4294967295, not '4x'"},
        {{"--spaces", "99999999999", "a"},
         "option '--spaces' needs a number from 0 to 4294967295, not '99999999999'"},
        {{"-D", "4294967296", "a"},
         "option '-D' needs a number from 0 to 4294967295, not '4294967296'"},
        {{"-D", "-1", "a"}, "option '-D' needs a number from 0 to 4294967295, not '-1'"},
        {{"-D", " 4", "a"}, "option '-D' needs a number from 0 to 4294967295, not ' 4'"},
        {{"-D", "+4", "a"}, "option '-D' needs a number from 0 to 4294967295, not '+4'"},
    };
    for (const auto& [words, message] : rows) {
        auto reading = readArguments(words);
        EXPECT_EQ(reading->outcome, CommandLine::usageError) << testing::PrintToString(words);
        // The whole of standard error is compared, so a second complaint or a missing hint fails
        // the row as well.
        EXPECT_EQ(reading->errors, "tabulose-batch: " + message +
                                       "\nTry 'tabulose-batch --help' for more information.\n");
    }
}

TEST(BatchOptions, AskForTheHelpOrTheVersionWhateverElseIsThere) {
    // The first line names no path, which would otherwise be an error; the second would otherwise
    // be a run.
    EXPECT_EQ(readArguments({"--help"})->outcome, CommandLine::help);
    EXPECT_EQ(readArguments({"-r", "--version", "a"})->outcome, CommandLine::version);
}

TEST(BatchSummary, CountsEachOutcomeAndNamesOnlyTheSkipReasonsThatOccurred) {
    Tally none;
    char line[512];
    formatSummary(line, sizeof line, none, false);
    EXPECT_STREQ(line, "tabulose-batch: 0 converted, 0 unchanged, 0 skipped, 0 failed, 0 bytes "
                       "changed\n");

    Tally tally;
    // Eight results, of which the summary accounts for seven: 2 converted, 1 unchanged, 3 skipped
    // and 1 failed. The interrupted one appears under no heading. The last field of a converted
    // result is its changed bytes, here 6 + 3 = 9.
    for (FileResult result :
         {FileResult{Outcome::converted, {}, nullptr, {}, 6},
          FileResult{Outcome::converted, {}, nullptr, {}, 3}, FileResult{Outcome::unchanged},
          skippedBecause(SkipReason::binary), skippedBecause(SkipReason::symbolicLink),
          skippedBecause(SkipReason::symbolicLink), failedWith(nullptr, systemFailure(EACCES)),
          FileResult{Outcome::interrupted}})
        countResult(tally, result);
    formatSummary(line, sizeof line, tally, false);
    EXPECT_STREQ(line, "tabulose-batch: 2 converted, 1 unchanged, 3 skipped (1 binary, 2 symbolic "
                       "links), 1 failed, 9 bytes changed\n");
    // The same tally again: the last argument changes the wording, never the counts.
    formatSummary(line, sizeof line, tally, true);
    EXPECT_STREQ(line, "tabulose-batch: 2 would be converted, 1 unchanged, 3 skipped (1 binary, 2 "
                       "symbolic links), 1 failed, 9 bytes would change\n");
}

TEST(BatchProgress, SaysFilesAndBytesDoneOfTheTotalTheRateAndTheTimeLeft) {
    struct Row {
        ProgressFigures figures;
        const char* line;
    };
    // The figures are files and bytes done, files and bytes in total, whether those totals are
    // final, and the seconds passed. Until they are final, each total carries a + and no time left
    // is given. In the second row 1572864 bytes in 2 s make 786432 a second, 768.0 KiB. In the
    // fifth, 1 GiB of 2 TiB is 1/2048, less than 1/100 of the files, so 2047 more hours follow the
    // first.
    const Row rows[] = {
        {{0, 0, 0, 0, false, 0}, "0 of 0+ files, 0 B of 0 B+, 0 B/s"},
        {{120, 1572864, 2000, 20971520, false, 2},
         "120 of 2000+ files, 1.5 MiB of 20.0 MiB+, 768.0 KiB/s"},
        // Half of the files and half of the bytes in 10 s: as long again.
        {{1000, 10485760, 2000, 20971520, true, 10},
         "1000 of 2000 files, 10.0 MiB of 20.0 MiB, 1.0 MiB/s, 0:10 left"},
        // Files and bytes done at different shares, 1/2 and 3/4: the smaller in 50 s.
        {{500, 15728640, 1000, 20971520, true, 50},
         "500 of 1000 files, 15.0 MiB of 20.0 MiB, 307.2 KiB/s, 0:50 left"},
        {{1, 1073741824, 100, 2199023255552, true, 3600},
         "1 of 100 files, 1.0 GiB of 2.0 TiB, 291.3 KiB/s, 2047:00:00 left"},
        {{7, 700, 7, 700, true, 1}, "7 of 7 files, 700 B of 700 B, 700 B/s"},
    };
    for (const Row& row : rows) {
        char line[256];
        std::size_t length = formatProgress(line, sizeof line, row.figures);
        // The text is built from the returned length, so a wrong length fails the row even if the
        // characters are right.
        EXPECT_EQ(std::string(line, length), row.line);
    }
}

TEST(BatchSelection, TakesFilesByIncludeAndExcludeAndFoldersByExcludeOnly) {
    std::vector<const char*> includes{"*.c", "*.h"};
    std::vector<const char*> excludes{"test_*", ".git"};
    WalkRules rules;
    // The rules hold pointers to the lists, which must outlive them.
    rules.includes = &includes;
    rules.excludes = &excludes;
    EXPECT_TRUE(fileSelected(rules, "main.c"));
    // A leading dot gets no special treatment: the * takes it like any other character.
    EXPECT_TRUE(fileSelected(rules, ".hidden.h"));
    EXPECT_FALSE(fileSelected(rules, "main.cpp"));
    // It fits an include and an exclude at once, and the exclude wins.
    EXPECT_FALSE(fileSelected(rules, "test_main.c"));
    // No include fits this name, yet the folder is taken; otherwise the files below it that do fit
    // would never be reached.
    EXPECT_TRUE(folderSelected(rules, "src"));
    EXPECT_FALSE(folderSelected(rules, ".git"));
    WalkRules everything;
    EXPECT_TRUE(fileSelected(everything, "anything"));
    // The names its jobs write aside are never taken; names merely like them are.
    EXPECT_FALSE(fileSelected(everything, ".tabulose-0123456789abcdef"));
    // Each name misses the reserved form, .tabulose- and sixteen lowercase hexadecimal digits, by
    // one thing: fifteen digits, seventeen, capitals, something other than digits, or no leading
    // dot.
    for (const char* name :
         {".tabulose-0123456789abcde", ".tabulose-0123456789abcdef0", ".tabulose-0123456789ABCDEF",
          ".tabulose-x.c", "tabulose-0123456789abcdef"})
        EXPECT_TRUE(fileSelected(everything, name)) << name;
}

TEST(BatchSelection, MatchesGlobsAsTheShellDoes) {
    // A glob has to cover the whole name, so *.py refuses x.pyc. The * may stand for nothing, the
    // ? stands for exactly one character.
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"*", "", true},          {"*", "a.txt", true},      {"*.py", "x.py", true},
        {"*.py", "x.pyc", false}, {"?.c", "a.c", true},      {"?.c", "ab.c", false},
        {"[ab]*", "beta", true},  {"[!ab]*", "beta", false}, {"[a-c]x", "bx", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},  {"exact", "exact", true},
    };
    for (const auto& [glob, name, matches] : rows)
        EXPECT_EQ(nameMatches(glob, name), matches) << glob << " " << name;
}

// A glob with a '/' matches the path below the folder named, name by name: '*' never
// crosses a '/', "**" stands for any folders, and a '/' at either end changes nothing.
TEST(BatchSelection, MatchesAGlobWithASlashAgainstThePathBelow) {
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"json/*.py", "json/a.py", true},
        {"json/*.py", "json/deep/a.py", false},
        {"json/*.py", "src/json/a.py", false},
        {"json/*.py", "./json/a.py", true},
        {"/json/*.py", "json/a.py", true},
        {"**/json/*.py", "src/json/a.py", true},
        {"**/json/*.py", "json/a.py", true},
        {"json/**/*.py", "json/a.py", true},
        {"json/**/*.py", "json/x/y/a.py", true},
        {"json/**", "json/x/y/a.py", true},
        {"json/**", "jsonx/a.py", false},
        {"*/a.py", "x/a.py", true},
        {"*/a.py", "a.py", false},
        {"src/[ab].{c,h}", "src/a.{c,h}", true},
        {"src/?.c", "src/ab.c", false},
        {"build/", "build", true},
    };
    for (const auto& [glob, below, matches] : rows)
        EXPECT_EQ(pathMatches(glob, below), matches) << glob << " " << below;
    std::vector<const char*> includes{"json/*.py"};
    std::vector<const char*> excludes{"json/skip/**", "*.bak"};
    WalkRules rules;
    rules.includes = &includes;
    rules.excludes = &excludes;
    EXPECT_TRUE(fileSelected(rules, "a.py", "json/a.py"));
    // The name is the same as above, but a glob with a slash is held against the path, and this
    // file is not in json.
    EXPECT_FALSE(fileSelected(rules, "a.py", "a.py"));
    EXPECT_FALSE(folderSelected(rules, "skip", "json/skip"));
    EXPECT_TRUE(folderSelected(rules, "skip", "skip"));
    EXPECT_FALSE(fileSelected(rules, "a.py.bak", "json/a.py.bak")) << "a name glob as before";
}

} // namespace
