// Whole or not at all: the output gets its name only once complete, a run that fails or
// is refused changes nothing, and -K deletes only the file that was read, once its copy
// is whole on the disk. Other processes act on the files at the worst moments through
// the fault library's commands; afterwards every file is checked byte for byte, and
// every run keeps the invariant: the input is still there, or its conversion is.
#include "support/expected_texts.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Everything in the table is computed while the program starts up, and globals of one source file
// are initialised from top to bottom. The strings here must therefore stay above the rows that
// join them; moved below, they would still be empty when the rows copy them.
const std::string program = TABULOSE_PATH;
const std::string input = codeLikeText(400000);
// The expected bytes come from the support code's own conversion, not from a run of the program,
// so a mistake in the program cannot hide in both. The 4 is passed again in KeepsEveryByte, and
// the two have to agree.
const std::string converted = referenceConvert(input, 4).output;
// Half the input's real length, taken from the string and not from the number asked for above. It
// is text because the rows join it behind "command:" or "read:" to say at which point of the input
// the fault strikes.
const std::string middle = std::to_string(input.size() / 2);
// Another run's input, in b.txt, converted into the same output by that run.
const std::string other = "other    text\n";
// The four spaces become one tab: 14 bytes turn into 11. The text differs from the main input on
// purpose, so a look into out.txt tells which of the two runs wrote it.
const std::string otherConverted = "other\ttext\n";
// A whole second run, started by a fault's command while the first is at work. Its names are
// relative, so it must start in the row's folder; the single quotes keep a program path with
// spaces in one piece. As it also has -K, a success removes b.txt, which one row checks.
const std::string otherRun = "'" + program + "' -S -K -I b.txt -O out.txt >/dev/null";

// The rows fill the members by position, so their order is part of the table. A new member belongs
// at the end with a default; a row that needs a late one spells out those before it, as the rows
// with a check but no signal do by writing 0 first.
struct Row {
    // Also the source of the test's name through rowName, so two rows may not differ in
    // punctuation alone.
    const char* name;
    // It must end with status 0 or the test stops there. Helpers that have to live alongside the
    // run, such as the cat at the other end of a FIFO, are put in the background so that the setup
    // returns at once.
    std::string setup; // sh commands run in the folder first; in.txt holds the input
    std::vector<std::string> arguments;
    // Filled in the rows as a file, what happens to it and at which point, then a command if one
    // is to run. The commands reach the program as $PPID, so "kill -TERM $PPID" hits the run under
    // test and not the test itself.
    Faults faults;
    // It is -1 in the rows whose run is ended by a signal, as there is no exit status then; signal
    // holds the other half of the expectation.
    int status;
    // Compared whole, so an empty string demands silence. The SIGKILL rows have it empty because
    // that signal cannot be caught and leaves the program no chance to say anything.
    std::string err; // the run's hidden names shown as .tabulose-*
    // What each file holds afterwards; nullopt: it must not exist.
    std::vector<std::pair<std::string, std::optional<std::string>>> files;
    int signal = 0;           // the signal that must end the run
    // For what a list of contents cannot express: modes, owners, link counts, whether a name is
    // still a link, or that a hidden copy is really there.
    std::string check = "";   // sh that must succeed in the folder afterwards
    // Set only in rows without unnamed files, where the unfinished copy bears a name on the disk
    // from the start. It lifts the search for hidden names alone; the input or its conversion must
    // be found all the same.
    bool leftover = false;    // a hidden copy may be left, where the system allows no better
    // When "more" is appended halfway, the program still reaches it, so the conversion to look for
    // is that of input + "more". Data that arrives after the reading is done, as "late" does,
    // leaves this at its default.
    std::string read = input; // what the program reads, when the run adds to it
};

// The names are relative, so they show up unchanged in the messages: notDeleted's default name and
// the fixed out.txt in notWritten rely on these very arguments.
const std::vector<std::string> usual = {"-K", "-S", "-I", "in.txt", "-O", "out.txt"};
// The output gets a folder apart from the input's, so that a row can move, remove or sync that
// folder without touching in.txt. Each such row has to make outdir in its setup.
const std::vector<std::string> intoFolder = {"-K", "-S", "-I", "in.txt", "-O", "outdir/out.txt"};

// The line for a run that leaves its input in place. The reason comes first because the name is
// nearly always in.txt: notDeleted("it is a symbolic link", "link.txt") gives "tabulose: link.txt:
// not deleted: it is a symbolic link".
std::string notDeleted(const std::string& why, const std::string& name = "in.txt") {
    return "tabulose: " + name + ": not deleted: " + why + "\n";
}
// Without a reason the second colon goes too, leaving "tabulose: out.txt: not written". The name
// is fixed, so a row with another output has to write its line out in full.
std::string notWritten(const std::string& why = "") {
    return "tabulose: out.txt: not written" + (why.empty() ? "" : ": " + why) + "\n";
}
// For a run that fails over an existing output, where notWritten() is for a name that was free
// before. Rows with an error append it to the error's own line, since that one is printed first.
const std::string leftAsItWas = "tabulose: out.txt: not written, left as it was\n";
const std::string readError = "tabulose: in.txt: Input/output error\n";
// Exactly three bytes with no newline, so that "late" appended by a fault's command gives
// "oldlate". Rows that need more setup join it with " && ".
const std::string oldOutput = "printf old >out.txt";

// The copy then bears a hidden .tabulose- name while it is written, so a failing run has something
// to remove, and SIGKILL leaves it behind. The argument is taken by value and handed back, which
// lets these helpers wrap a row's own fault and each other inside the table.
Faults withoutUnnamedFiles(Faults faults) {
    faults.noUnnamedFiles = true;
    return faults;
}
// On Linux, renameat2 can refuse to replace a name or exchange two names in one step. The rows
// here ask for the same outcome without it: when another run replaces the existing output first,
// message and files are those of the row with it.
Faults withoutRenameat2(Faults faults) {
    faults.noRenameat2 = true;
    return faults;
}
// Adds a second signal to a row's fault. In the row that uses it, SIGTERM arrives in the middle of
// the run and SIGHUP while the hidden copy is being unlinked; the copy must still go, and the run
// must still end by SIGTERM.
Faults raisingAtUnlink(Faults faults, int signalNumber) {
    faults.raiseAtUnlink = signalNumber;
    return faults;
}

// clang-format off
const Row rows[] = {
    // Complete runs.
    {"deletes after a complete copy", "", usual, {}, 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}}},
    {"a read-only input goes too: deleting is a right over its folder", "chmod 444 in.txt", usual, {}, 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}}},
    {"an existing output keeps its mode and owner",
     oldOutput + " && chmod 604 out.txt && { [ $(id -u) != 0 ] || chown 65534:65534 out.txt; }", usual, {}, 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}}, 0,
     "test $(stat -c %a out.txt) = 604 && { [ $(id -u) != 0 ] || test $(stat -c %u:%g out.txt) = 65534:65534; }"},
    {"a symbolic link as output is written through", "printf old >target.txt && ln -s target.txt out.txt", usual, {}, 0, "",
     {{"in.txt", std::nullopt}, {"target.txt", converted}}, 0, "test -L out.txt"},
    {"a symbolic link into another folder is replaced there", "mkdir d && printf old >d/t.txt && ln -s d/t.txt out.txt",
     usual, {}, 0, "", {{"in.txt", std::nullopt}, {"d/t.txt", converted}}, 0,
     "test -L out.txt && test \"$(ls -A d)\" = t.txt"},
    {"a chain of links to a free name gets its file there", "mkdir d && ln -s ../d/t.txt d/l && ln -s d/l out.txt",
     usual, {}, 0, "", {{"in.txt", std::nullopt}, {"d/t.txt", converted}}, 0, "test -L out.txt && test -L d/l"},
    {"a hard-linked output is written in place", oldOutput + " && ln out.txt twin.txt", usual, {}, 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}, {"twin.txt", converted}}, 0,
     "test $(stat -c %h out.txt) = 2"},
    {"without unnamed files", "", usual, withoutUnnamedFiles({}), 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}}},
    {"without renameat2", "", usual, withoutRenameat2({}), 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}}},
    {"without either, over an existing output", oldOutput, usual, withoutRenameat2(withoutUnnamedFiles({})), 0, "",
     {{"in.txt", std::nullopt}, {"out.txt", converted}}},

    // Names that change under the run.
    {"another run takes the new output's name first", "printf '" + other + "' >b.txt", usual,
     {"out.txt", "command-at-link:0", otherRun}, 1, notWritten("its name was taken meanwhile"),
     {{"in.txt", input}, {"out.txt", otherConverted}, {"b.txt", std::nullopt}}},
    {"another run replaces the existing output first", oldOutput + " && printf '" + other + "' >b.txt", usual,
     {"in.txt", "command:" + middle, otherRun}, 1, notWritten("its name now leads to another file"),
     {{"in.txt", input}, {"out.txt", otherConverted}}},
    {"without renameat2, another run replaces the existing output first", oldOutput + " && printf '" + other + "' >b.txt",
     usual, withoutRenameat2({"in.txt", "command:" + middle, otherRun}), 1, notWritten("its name now leads to another file"),
     {{"in.txt", input}, {"out.txt", otherConverted}}},
    {"another run replaces it between the check and the swap", oldOutput + " && printf '" + other + "' >b.txt", usual,
     {"out.txt", "command-at-rename:0", otherRun}, 1, notWritten("its name now leads to another file"),
     {{"in.txt", input}, {"out.txt", otherConverted}}},
    {"the new output's name taken by truncate", "", usual,
     {"in.txt", "command:" + middle, "truncate -s 0 out.txt"}, 1, notWritten("its name was taken meanwhile"),
     {{"in.txt", input}, {"out.txt", ""}}},
    {"the output cut short once in place", "mkdir outdir", intoFolder,
     {"outdir", "command-at-fsync:0", "truncate -s 0 outdir/out.txt"}, 1,
     notDeleted("the output no longer holds what was written"), {{"in.txt", input}, {"outdir/out.txt", ""}}},
    {"another file takes the new output's name", "", usual,
     {"in.txt", "command:" + middle, "printf x >other && mv other out.txt"}, 1,
     notWritten("its name was taken meanwhile"), {{"in.txt", input}, {"out.txt", "x"}}},
    {"the output's folder replaced", "mkdir outdir", intoFolder,
     {"in.txt", "command:" + middle, "mv outdir outdir.old && mkdir outdir"}, 1,
     notDeleted("the output's folder is no longer under its name"),
     {{"in.txt", input}, {"outdir.old/out.txt", converted}, {"outdir/out.txt", std::nullopt}}},
    {"the output's folder removed", "mkdir outdir", intoFolder,
     {"in.txt", "command:" + middle, "rm -r outdir"}, 1,
     "tabulose: outdir/out.txt: not written: No such file or directory\n",
     {{"in.txt", input}, {"outdir", std::nullopt}}},
    {"the input swapped with another file just before its deletion", "printf alt >alt.txt", usual,
     {"in.txt", "command-at-rename:0", "mv in.txt x.tmp && mv alt.txt in.txt && mv x.tmp alt.txt"}, 1,
     notDeleted("its name now leads to another file"),
     {{"in.txt", "alt"}, {"alt.txt", input}, {"out.txt", converted}}},
    {"the input can neither be removed nor put back", "", usual,
     {"@aside", "command-at-unlink:0",
      "f=$(ls -A | grep '^[.]tabulose-') && mv $f kept.txt && mkdir $f && touch $f/x in.txt"}, 1,
     notDeleted("it could not be removed and is kept as .tabulose-*: Is a directory"),
     {{"in.txt", ""}, {"kept.txt", input}, {"out.txt", converted}}},
    {"the input renamed over during the run", "", usual,
     {"in.txt", "command:" + middle, "printf other >new.txt && mv new.txt in.txt"}, 1,
     notDeleted("its name now leads to another file"),
     {{"in.txt", "other"}, {"out.txt", converted}}},
    {"the input's folder swapped for a link", "mkdir dir victim && mv in.txt dir/ && cp dir/in.txt victim/",
     {"-K", "-S", "-I", "dir/in.txt", "-O", "out.txt"},
     {"in.txt", "command:" + middle, "mv dir dir.old && ln -s victim dir"}, 0, "",
     {{"dir.old/in.txt", std::nullopt}, {"victim/in.txt", input}, {"out.txt", converted}}},
    {"data appended during the run", "", usual,
     {"in.txt", "command:" + middle, "printf more >>in.txt"}, 1,
     notDeleted("it changed while it was read"),
     {{"in.txt", input + "more"}, {"out.txt", converted + "more"}}, 0, "", false, input + "more"},
    {"data appended during the final sync", "", usual,
     {"@aside", "command-at-fsync:0", "printf more >>in.txt"}, 1,
     notDeleted("it changed while it was read"),
     {{"in.txt", input + "more"}, {"out.txt", converted}}},
    {"data appended just before its removal", "", usual,
     {"@aside", "command-at-unlink:0", "for f in .tabulose-*; do printf late >>$f; done"}, 1,
     notDeleted("it changed while it was converted"),
     {{"in.txt", input + "late"}, {"out.txt", converted}}},
    {"the existing output written to during the run", oldOutput, usual,
     {"in.txt", "command:" + middle, "printf late >>out.txt"}, 1, notWritten("it changed while it was converted"),
     {{"in.txt", input}, {"out.txt", "oldlate"}}},
    {"the existing output written to just before the swap", oldOutput, usual,
     {"out.txt", "command-at-rename:0", "printf late >>out.txt"}, 1, notWritten("it changed while it was converted"),
     {{"in.txt", input}, {"out.txt", "oldlate"}}},
    {"a hard-linked output written to during the run", oldOutput + " && ln out.txt twin.txt", usual,
     {"in.txt", "command:" + middle, "printf late >>twin.txt"}, 1, notWritten("it changed while it was converted"),
     {{"in.txt", input}, {"out.txt", "oldlate"}, {"twin.txt", "oldlate"}}},
    {"changed with its time put back", "", usual,
     {"in.txt", "command:" + middle,
      "sleep 0.01 && touch -r in.txt ref && printf X | dd of=in.txt bs=1 seek=5 conv=notrunc 2>/dev/null && touch -r ref in.txt"},
     1, notDeleted("it changed while it was read"),
     {{"in.txt", input.substr(0, 5) + "X" + input.substr(6)}, {"out.txt", converted}}},

    // Refused before anything is written.
    {"the output is standard output", "", {"-K", "-S", "-I", "in.txt", "-O", "/dev/stdout"}, {}, 1,
     "tabulose: /dev/stdout: the output is the program's standard output\n", {{"in.txt", input}}},
    {"the output is standard error", "", {"-K", "-S", "-I", "in.txt", "-O", "/dev/stderr"}, {}, 1,
     "tabulose: /dev/stderr: the output is the program's standard error\n", {{"in.txt", input}}},
    {"the same-file check cannot tell", oldOutput, usual, {"out.txt", "fstat:0"}, 1,
     "tabulose: out.txt: cannot tell whether it is the input file: Input/output error\n",
     {{"in.txt", input}, {"out.txt", "old"}}},
    {"the input cannot be identified", "", usual, {"in.txt", "fstat:0"}, 1,
     notDeleted("it could not be identified: Input/output error"),
     {{"in.txt", input}, {"out.txt", converted}}},
    {"the output is /dev/null", "", {"-K", "-S", "-I", "in.txt", "-O", "/dev/null"}, {}, 1,
     notDeleted("the output is not a regular file"), {{"in.txt", input}}},
    {"the output is a FIFO", "mkfifo out.fifo && { cat out.fifo >got & }",
     {"-K", "-S", "-I", "in.txt", "-O", "out.fifo"}, {}, 1,
     notDeleted("the output is not a regular file"), {{"in.txt", input}}},
    {"the input is a FIFO", "mkfifo in.fifo && { cat in.txt >in.fifo & }",
     {"-K", "-S", "-I", "in.fifo", "-O", "out.txt"}, {}, 1,
     notDeleted("it is not a regular file", "in.fifo"), {{"in.txt", input}, {"out.txt", converted}}},
    {"the input is a device node", "mknod null c 1 3",
     {"-K", "-S", "-I", "null", "-O", "out.txt"}, {}, 1,
     notDeleted("it is not a regular file", "null"), {{"out.txt", ""}}},
    {"the input is a symbolic link", "ln -s in.txt link.txt",
     {"-K", "-S", "-I", "link.txt", "-O", "out.txt"}, {}, 1,
     notDeleted("it is a symbolic link", "link.txt"), {{"in.txt", input}, {"out.txt", converted}}},
    {"the input is /dev/stdin", "", {"-K", "-S", "-I", "/dev/stdin", "-O", "out.txt"}, {}, 1,
     notDeleted("it is a symbolic link", "/dev/stdin"), {{"in.txt", input}, {"out.txt", converted}}},

    // Failures and fatal ends leave nothing.
    {"SIGTERM in the middle of the run", "", usual,
     {"in.txt", "command:" + middle, "kill -TERM $PPID"}, -1, notWritten(),
     {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGTERM},
    {"SIGXFSZ in the middle of the run", "", usual,
     {"in.txt", "command:" + middle, "kill -XFSZ $PPID"}, -1, notWritten(),
     {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGXFSZ},
    {"SIGTERM while the output is synced", "", usual,
     {"@aside", "command-at-fsync:0", "kill -TERM $PPID"}, -1, notWritten(),
     {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGTERM},
    {"SIGTERM with an existing output", oldOutput, usual,
     {"in.txt", "command:" + middle, "kill -TERM $PPID"}, -1, leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}}, SIGTERM},
    {"SIGKILL with a new output", "", usual,
     {"in.txt", "command:" + middle, "kill -KILL $PPID"}, -1, "",
     {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGKILL},
    {"SIGKILL with an existing output", oldOutput, usual,
     {"in.txt", "command:" + middle, "kill -KILL $PPID"}, -1, "",
     {{"in.txt", input}, {"out.txt", "old"}}, SIGKILL},
    {"SIGTERM while the copy is swapped in waits for it", oldOutput, usual,
     {"out.txt", "command-at-rename:0", "kill -TERM $PPID"}, -1, "",
     {{"in.txt", input}, {"out.txt", converted}}, SIGTERM},
    {"a read error with an existing output", oldOutput, usual,
     {"in.txt", "read:" + middle}, 1, readError + leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}}},
    {"a full disk with an existing output", oldOutput, usual,
     {"@aside", "full:" + std::to_string(converted.size() / 3)}, 1,
     "tabulose: out.txt: No space left on device\n" + leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}}},
    {"an I/O error at the sync with an existing output", oldOutput, usual,
     {"@aside", "fsync:0"}, 1, "tabulose: out.txt: Input/output error\n" + leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}}},
    {"a read error with a symbolic link as output", "printf old >target.txt && ln -s target.txt out.txt", usual,
     {"in.txt", "read:" + middle}, 1, readError + leftAsItWas,
     {{"in.txt", input}, {"target.txt", "old"}}, 0, "test -L out.txt"},
    {"a full disk with a symbolic link into another folder", "mkdir d && printf old >d/t.txt && ln -s d/t.txt out.txt", usual,
     {"@aside", "full:" + std::to_string(converted.size() / 3)}, 1,
     "tabulose: out.txt: No space left on device\n" + leftAsItWas,
     {{"in.txt", input}, {"d/t.txt", "old"}}, 0, "test -L out.txt && test \"$(ls -A d)\" = t.txt"},
    {"SIGTERM with a symbolic link as output", "printf old >target.txt && ln -s target.txt out.txt", usual,
     {"in.txt", "command:" + middle, "kill -TERM $PPID"}, -1, leftAsItWas,
     {{"in.txt", input}, {"target.txt", "old"}}, SIGTERM, "test -L out.txt"},
    {"a read error with a hard-linked output", oldOutput + " && ln out.txt twin.txt", usual,
     {"in.txt", "read:" + middle}, 1, readError + leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}, {"twin.txt", "old"}}},
    {"a full disk with a hard-linked output", oldOutput + " && ln out.txt twin.txt", usual,
     {"@aside", "full:" + std::to_string(converted.size() / 3)}, 1,
     "tabulose: out.txt: No space left on device\n" + leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}, {"twin.txt", "old"}}},
    {"SIGTERM with a hard-linked output", oldOutput + " && ln out.txt twin.txt", usual,
     {"in.txt", "command:" + middle, "kill -TERM $PPID"}, -1, leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}, {"twin.txt", "old"}}, SIGTERM},
    {"without unnamed files, SIGTERM removes the hidden copy", oldOutput, usual,
     withoutUnnamedFiles({"in.txt", "command:" + middle, "kill -TERM $PPID"}), -1, leftAsItWas,
     {{"in.txt", input}, {"out.txt", "old"}}, SIGTERM},
    {"without unnamed files, a second signal waits for the removal", "", usual,
     raisingAtUnlink(withoutUnnamedFiles({"in.txt", "command:" + middle, "kill -TERM $PPID"}), SIGHUP), -1,
     notWritten(), {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGTERM},
    {"without unnamed files, a signal during the removal waits for it", "mkdir sub",
     {"-K", "-S", "-I", "sub", "-O", "out.txt"},
     withoutUnnamedFiles({"@aside", "command-at-unlink:0", "kill -TERM $PPID"}), -1,
     "tabulose: sub: Is a directory\n", {{"in.txt", input}, {"out.txt", std::nullopt}}, SIGTERM},
    {"without unnamed files, SIGKILL leaves only a hidden copy", oldOutput, usual,
     withoutUnnamedFiles({"in.txt", "command:" + middle, "kill -KILL $PPID"}), -1, "",
     {{"in.txt", input}, {"out.txt", "old"}}, SIGKILL, "ls -A | grep -q '^[.]tabulose-'", true},
    {"without either, the copy's hidden name that cannot go after the link is said", "", usual,
     withoutRenameat2(withoutUnnamedFiles({"@aside", "unlink:0"})), 1,
     notWritten("Input/output error") + "tabulose: out.txt: not written; an unfinished copy is left as .tabulose-*\n",
     {{"in.txt", input}, {"out.txt", std::nullopt}}, 0, "ls -A | grep -q '^[.]tabulose-'", true},
    {"without unnamed files, a copy that cannot be removed is named", "mkdir sub",
     {"-K", "-S", "-I", "sub", "-O", "out.txt"}, withoutUnnamedFiles({"@aside", "unlink:0"}), 1,
     "tabulose: sub: Is a directory\ntabulose: out.txt: not written; an unfinished copy is left as .tabulose-*\n",
     {{"in.txt", input}, {"out.txt", std::nullopt}}, 0, "ls -A | grep -q '^[.]tabulose-'", true},
};
// clang-format on

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, and stops the
// whole program at a duplicate. "SIGTERM with a hard-linked output" becomes
// "SIGTERM_with_a_hard_linked_output", so the same words with a space for the hyphen would clash
// with it.
std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name;
    // The cast matters because isalnum is undefined for a negative char, which a byte beyond ASCII
    // can be.
    for (char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The run's hidden names differ at every run.
std::string withHiddenNamesShown(const std::string& text) {
    // Exactly sixteen lower-case hexadecimal digits are replaced. A hidden name of another shape
    // stays as it is and fails the comparison, so the form of the name is tested along the way.
    return std::regex_replace(text, std::regex(R"(\.tabulose-[0-9a-f]{16})"), ".tabulose-*");
}

// Every regular file under the folder, with its path from there.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> found;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception. In KeepsEveryByte that still fails, as nothing is found that keeps the input.
    std::error_code ignored;
    // is_regular_file follows links, hence the second test: bytes reached through a link are not
    // counted as a file of their own. FIFOs drop out as well, which matters because the caller
    // reads each file found, and opening a FIFO with no writer would hang.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file(ignored) && !entry.is_symlink(ignored))
            found.push_back(fs::relative(entry.path(), folder).generic_string());
    return found;
}

// Only the rows run on this fixture, as the suite Rows/Deletion. The plain tests further down
// register under Deletion, so a filter for one does not select the other.
class Deletion : public testing::TestWithParam<Row> {};

// Two layers of checks follow the run. The first compares what the row spells out; the second
// knows nothing of the row's story and searches the whole folder for the invariant and for
// leftovers, so it also catches files that the row does not list.
TEST_P(Deletion, KeepsEveryByte) {
    const Row& row = GetParam();
    TemporaryFolder folder;
    writeFile(folder / "in.txt", input);
    ageFile(folder / "in.txt");
    // This has to come before the setup, whose failing mknod would otherwise count as a failed
    // test. It goes by the word in the setup, so a new row with a device node is covered without
    // further work.
    if (row.setup.find("mknod") != std::string::npos && ::geteuid() != 0)
        GTEST_SKIP() << "only the superuser makes device nodes";
    if (!row.setup.empty()) {
        // The row's commands are chained behind the cd, so nothing runs in the wrong folder if
        // that fails. A setup with "||" needs braces around it, as && and || have equal rank in sh
        // and the right side would otherwise also run after a failed cd.
        std::string setup = "cd '" + folder.path + "' && " + row.setup;
        ASSERT_EQ(std::system(setup.c_str()), 0) << row.setup;
        // Aged a second time because the setup may have touched the file, for instance with chmod.
        // One setup moves in.txt into another folder, so the name can be gone at this point.
        ageFile(folder / "in.txt");
    }
    // The last argument gives the run in.txt as its standard input, which is what the row with
    // /dev/stdin reads.
    ProgramResult result = runWithFaults(FAULTS_LIBRARY, row.faults, program, row.arguments,
                                         folder.path, folder / "in.txt");
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_EQ(result.signal, row.signal);
    EXPECT_EQ(withHiddenNamesShown(result.err), row.err);
    for (const auto& [name, content] : row.files) {
        SCOPED_TRACE(name);
        if (!content) {
            EXPECT_FALSE(fileExists(folder / name));
        } else {
            // Compared by hand and not with EXPECT_EQ, which would print both texts in full,
            // hundreds of thousands of bytes, on a mismatch. Equal sizes in the message mean that
            // the bytes differ, not the length.
            std::string got = readFile(folder / name);
            EXPECT_TRUE(got == *content) << got.size() << " bytes instead of " << content->size();
        }
    }
    if (!row.check.empty()) {
        std::string check = "cd '" + folder.path + "' && " + row.check;
        EXPECT_EQ(std::system(check.c_str()), 0) << row.check;
    }
    // Set by a single file that holds all of the input or all of its conversion, under whatever
    // name: in the row where the input can neither be removed nor put back, it is kept.txt. Half a
    // copy does not count.
    bool kept = false;
    // Made from what this run read and not taken from converted, because data added during the run
    // belongs to the conversion too.
    const std::string conversion = referenceConvert(row.read, 4).output;
    for (const std::string& name : filesUnder(folder.path)) {
        SCOPED_TRACE(name);
        std::string bytes = readFile(folder / name);
        kept = kept || bytes == row.read || bytes == conversion;
        // Only the file's own name is looked at, not the folders above it. The row that puts a
        // folder in place of the hidden name therefore passes without leftover: the file inside is
        // called x.
        if (!row.leftover) {
            EXPECT_NE(fs::path(name).filename().string().rfind(".tabulose-", 0), 0u)
                << "a hidden copy is left";
        }
    }
    EXPECT_TRUE(kept) << "neither the input nor its conversion is left";
}

// The table is read when GoogleTest sets itself up from main, by which time the globals above have
// their values.
INSTANTIATE_TEST_SUITE_P(Rows, Deletion, testing::ValuesIn(rows), rowName);

// The log is compared as a whole, so an extra call fails the test as much as a missing or
// misplaced one.
TEST(Deletion, SyncsTheCopyAndItsNameBeforeTheInputGoesByACheckedRename) {
    TemporaryFolder folder;
    // Input and output get a folder each, so that the log shows which of the two a sync was for.
    ASSERT_EQ(::mkdir((folder / "from").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "to").c_str(), 0755), 0);
    writeFile(folder / "from/in.txt", "a    b\n");
    // No fault is set, only the log: the run goes through undisturbed and the calls are those of a
    // plain success.
    Faults logged;
    logged.log = folder / "calls.log";
    ProgramResult result =
        runWithFaults(FAULTS_LIBRARY, logged, program,
                      {"-K", "-S", "-I", "from/in.txt", "-O", "to/out.txt"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    // The log names resolved paths, and the temporary folder may itself lie behind a link, so the
    // expected lines are built from the resolved one. realpath needs room for PATH_MAX bytes in a
    // buffer it is given, 4096 on Linux.
    char real[4096];
    ASSERT_NE(::realpath(folder.path.c_str(), real), nullptr);
    std::string from = std::string(real) + "/from", to = std::string(real) + "/to";
    // The data is synced before the copy gets its name, so a crash cannot leave out.txt leading to
    // half a file, and the name is synced before the input is touched. The input is first moved to
    // a hidden name, so that the file checked is the file removed, whatever takes the old name
    // meanwhile. The last sync makes the removal itself last.
    EXPECT_EQ(readFile(folder / "calls.log"),
              "fsync " + to + "/(unnamed)\n" +                         // the copy's data
                  "linkat " + to + "/(unnamed) " + to + "/out.txt\n" + // its name
                  "fsync " + to + "\n" +                               // the name on the disk
                  "renameat2 " + from + "/in.txt " + from + "/.tabulose-*\n" + // the input aside
                  "unlinkat " + from + "/.tabulose-*\n" +                      // checked, removed
                  "fsync " + from + "\n");
    EXPECT_FALSE(fileExists(folder / "from/in.txt"));
    EXPECT_EQ(readFile(folder / "to/out.txt"), "a\tb\n");
}

// What standard output holds when the input goes: the summary, and not yet the
// contact block that follows the deletion.
TEST(Deletion, TheSummaryIsOutBeforeTheInputGoes) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "a    b\n");
    // As the input is about to be moved aside, the command copies what has reached the program's
    // standard output so far. Text still waiting in the program's own buffer is not in there, so
    // the test fails if the summary is printed but not flushed. It needs /proc, and a standard
    // output that is a file: from a pipe, cp would take the bytes away.
    Faults atDeletion{"in.txt", "command-at-rename:0", "cp /proc/$PPID/fd/1 seen.txt"};
    ProgramResult result = runWithFaults(FAULTS_LIBRARY, atDeletion, program, usual, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fileExists(folder / "in.txt"));
    // "a    b\n" has 7 bytes and "a\tb\n" has 4, hence the 3. This is the summary's last line, so
    // its end marks where the copy must stop.
    const std::string summary = "Number of byte(s) change          3\n";
    std::size_t end = result.out.find(summary);
    // It must stop here when the line is missing, as npos plus a length would wrap round to a
    // small number below.
    ASSERT_NE(end, std::string::npos) << result.out;
    // Equality checks both sides: a shorter copy means the summary was not out yet, a longer one
    // that the contact block came before the deletion.
    EXPECT_EQ(readFile(folder / "seen.txt"), result.out.substr(0, end + summary.size()));
}

TEST(Deletion, ANewOutputIsNoMoreReadableThanTheInput) {
    // The mask belongs to the whole process and is inherited by the program started from it, so it
    // is fixed here for the expected modes to hold on any machine, and put back at the end for the
    // tests that follow.
    mode_t previous = ::umask(022);
    // The expected results are 0600, 0640, 0755 and, for 04755, again 0755: the set-user-id bit
    // must not pass to a file with new contents.
    for (mode_t mode : {0600u, 0640u, 0755u, 04755u}) {
        SCOPED_TRACE(mode);
        TemporaryFolder folder;
        writeFile(folder / "in.txt", "x    y\n");
        ASSERT_EQ(::chmod((folder / "in.txt").c_str(), mode), 0);
        ProgramResult result =
            runProgram(program, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
        EXPECT_EQ(result.status, 0);
        struct stat about {};
        ASSERT_EQ(::stat((folder / "out.txt").c_str(), &about), 0);
        // The mask 07777 keeps the set-id and sticky bits in view; with 0777 a copied 04000 would
        // go unnoticed. 0755 is 0777 less the umask 022.
        EXPECT_EQ(about.st_mode & 07777, mode & 0755) << "no set-id bits, less the umask";
    }
    // The second half has an output that already exists. 0664 is chosen to differ from both wrong
    // answers: the input's mode would give 0600, and the umask would give 0644.
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "x    y\n");
    writeFile(folder / "out.txt", "old");
    ASSERT_EQ(::chmod((folder / "in.txt").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((folder / "out.txt").c_str(), 0664), 0);
    runProgram(program, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
    struct stat about {};
    ASSERT_EQ(::stat((folder / "out.txt").c_str(), &about), 0);
    EXPECT_EQ(about.st_mode & 07777, 0664u) << "an existing output keeps its mode";
    EXPECT_EQ(readFile(folder / "out.txt"), "x\ty\n");
    ::umask(previous);
}

// As scripts would get it wrong: the program's own streams are refused as the output
// before anything is written, so no message lands in the data; a null device is fine.
TEST(Deletion, TheProgramsOwnStreamsAreNeverTheOutput) {
    struct Case {
        // A printf format: %s becomes the quoted program with its arguments up to -O, so the word
        // after it is the output's name. Any other percent sign would have to be doubled.
        const char* shell;   // around "tabulose -K -S -I in.txt -O"
        const char* refused; // the line on standard error, or null when it runs
    };
    // The shell opens its redirections before the program starts, so out.txt already exists and is
    // empty when it is also the output. Every case has to leave the messages in err; the third
    // sends them to out.txt itself and copies them over afterwards. In the last, output and
    // standard output are both /dev/null, and the run goes ahead: only the deletion is refused.
    const Case cases[] = {
        {"%s out.txt >out.txt 2>err",
         "tabulose: out.txt: the output is the program's standard output\n"},
        {"%s /dev/stdout 2>err | cat >piped",
         "tabulose: /dev/stdout: the output is the program's standard output\n"},
        {"%s out.txt 2>out.txt >/dev/null; cp out.txt err",
         "tabulose: out.txt: the output is the program's standard error\n"},
        {"%s /dev/null >/dev/null 2>err", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        TemporaryFolder folder;
        writeFile(folder / "in.txt", input);
        char script[512];
        // snprintf cuts the script at 511 characters, which the program's path has to fit into
        // along with the rest.
        std::snprintf(script, sizeof script, c.shell,
                      ("'" + program + "' -K -S -I in.txt -O").c_str());
        // The status is not looked at, because it is the shell's: in the piped case it is that of
        // cat, and in the third that of cp.
        runProgram("/bin/sh", {"-c", script}, folder.path);
        EXPECT_TRUE(readFile(folder / "in.txt") == input) << "-K keeps the input";
        std::string err = readFile(folder / "err");
        if (c.refused != nullptr) {
            EXPECT_EQ(err, c.refused);
            // Only the start of the conversion is searched for. The file cannot be required to be
            // empty, since in the third case the refusal itself is written there.
            EXPECT_EQ(readFile(folder / "out.txt").find(converted.substr(0, 100)),
                      std::string::npos)
                << "no data went there";
        } else {
            EXPECT_EQ(err, notDeleted("the output is not a regular file"));
        }
    }
}

// The same file seen through an overlay mount has another device number: its inode,
// size and time give it away, and it is refused as possibly the input.
TEST(Deletion, TheInputSeenThroughAnOverlayIsNotEmptied) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser mounts an overlay";
    TemporaryFolder folder;
    // An overlay shows lower and upper together as merged, and needs work as an empty folder on
    // the same file system as upper.
    for (const char* name : {"lower", "upper", "work", "merged"})
        ASSERT_EQ(::mkdir((folder / name).c_str(), 0755), 0);
    // Written before the mount, as changing upper behind a mounted overlay has no defined result.
    writeFile(folder / "upper/x.txt", input);
    std::string options = "lowerdir=" + folder / "lower" + ",upperdir=" + folder / "upper" +
                          ",workdir=" + folder / "work";
    // Even the superuser may be denied this, in a container or on a file system that overlays do
    // not support, so a refusal skips the test and does not fail it.
    if (::mount("overlay", (folder / "merged").c_str(), "overlay", 0, options.c_str()) != 0)
        GTEST_SKIP() << "no overlay mount here: " << std::strerror(errno);
    // Both names lead to the same bytes. Were the output accepted, the conversion would take the
    // place of the very file being read, and -K would then go on to delete it.
    ProgramResult result =
        runProgram(program, {"-K", "-S", "-I", "merged/x.txt", "-O", "upper/x.txt"}, folder.path);
    ::umount2((folder / "merged").c_str(), MNT_DETACH);
    EXPECT_EQ(result.status, 1);
    // No reason follows the message, unlike in the row where fstat fails: nothing went wrong here,
    // the two files merely look too much alike to go on.
    EXPECT_EQ(result.err, "tabulose: upper/x.txt: cannot tell whether it is the input file\n");
    EXPECT_TRUE(readFile(folder / "upper/x.txt") == input) << "the input is untouched";
}

} // namespace
