// The run in its fixed order, the error exits, the run's end and the exit routine. The
// records that the exit routine and the fatal ends reach live here for the whole run;
// the run passes the others.
#include "driver/run.hpp"

#include "console/arguments.hpp"
#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/keyboard.hpp"
#include "console/names.hpp"
#include "console/process.hpp"
#include "console/report.hpp"
#include "console/speaker.hpp"
#include "convert/convert.hpp"
#include "convert/removal.hpp"
#include "convert/streams.hpp"
#include "driver/option_scanner.hpp"
#include "driver/selfcheck.hpp"
#include "driver/settings.hpp"
#include "driver/texts.hpp"
#include "driver/usage.hpp"
#include "fatal/fatal.hpp"
#include "progress/progress.hpp"

#include <cstring>
#include <utility>

namespace {

// The exit routine is called without arguments, and so is the fatal ends' clean-up,
// from a signal handler: what they reach is here.
RunSettings runSettings;   // -T, for the exit routine
InputStream inputStream;   // the file that -K deletes
OutputStream outputStream; // checked before -K deletes; removed by a fatal end if unfinished
OutputBuffer converted;    // on its way to outputStream, here for its size, a mebibyte
Console console;           // the contact block goes there, and the terminal is given back
// The names as printed, control bytes escaped, for the exit routine's and the fatal
// end's lines.
char shownInput[shownNameCapacity];
char shownOutput[shownNameCapacity];

bool hasByteAbove127(const char* text) {
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return true;
    return false;
}

// The locale decides how bytes above 127 are shown; names without them need no locale.
void showNames() {
    bool utf8 =
        !(hasByteAbove127(runSettings.inputPath) || hasByteAbove127(runSettings.outputPath)) ||
        localeIsUtf8(console.terminal);
    showName(runSettings.inputPath, utf8, shownInput, sizeof shownInput);
    showName(runSettings.outputPath, utf8, shownOutput, sizeof shownOutput);
}

// What the progress display works with, for the conversion's hook.
struct Display {
    ProgressState& state;
    const ElapsedClock& clock;
};

std::uint64_t updateDisplay(void* context, std::uint64_t position) {
    Display& display = *static_cast<Display*>(context);
    return performProgressUpdate(display.state, console, display.clock, position);
}

void printQuestionsLines() {
    printText(console, "Questions or suggestions regarding Tabulose should be directed\n");
    printText(console, "to the author\n");
}

// Every failure's line goes through the console, so that a screen on the same
// terminal stays whole.
constexpr Reporter reporter{"tabulose", &console};

// Why the run cannot go on: the first line on standard output, and the name and the
// reason for standard error.
struct Stop {
    const char* firstLineFormat = nullptr; // null: the run goes on
    const char* detail = "";
    const char* name = nullptr;
    Result why{};
};

[[noreturn]] void errorExit(const Stop& stop) {
    printFormat(console, stop.firstLineFormat, stop.detail);
    if (!stop.why.ok()) report(reporter, stop.name, stop.why);
    printQuestionsLines();
    printFormat(console, "%s\n", authorContactLines[0]);
    setCursorShape(console, CursorShape::normal);
    exitProgram(1);
}

// What an unfinished output left, as said for each outcome; made ready before the
// output is opened, since a signal handler may have to print them.
constexpr const char* abandonedTexts[] = {
    nullptr,
    "not written",
    "not written, left as it was",
    "incomplete output removed",
    "incomplete output emptied",
    "incomplete output could not be removed",
    "not written; an unfinished copy is left as ",
};
constexpr std::size_t abandonedKinds = sizeof abandonedTexts / sizeof abandonedTexts[0];
static_assert(abandonedKinds == static_cast<std::size_t>(Abandoned::leftover) + 1);
// For the fatal end's clean-up, which may only write them.
PreparedReport abandonedReports[abandonedKinds];

void prepareAbandonedReports() {
    for (std::size_t kind = 1; kind < abandonedKinds; ++kind)
        prepareReport(abandonedReports[kind], reporter, shownOutput, nullptr,
                      refusal(abandonedTexts[kind]));
}

// From a handler, only async-signal-safe calls: the lines were made ready, and the
// copy's hidden name is added when it is known.
void sayAbandonedAtOnce(Abandoned what) {
    auto kind = static_cast<std::size_t>(what);
    if (kind == 0 || kind >= abandonedKinds) return;
    reportPrepared(abandonedReports[kind],
                   what == Abandoned::leftover ? outputStream.place.aside.hidden : nullptr);
}

void sayAbandoned(Abandoned what) {
    if (what == Abandoned::nothing) return;
    Result why = refusal(abandonedTexts[static_cast<std::size_t>(what)]);
    if (what == Abandoned::leftover) why = endingIn(why, outputStream.place.aside.hidden);
    report(reporter, shownOutput, why);
}

// On a fatal signal or an abnormal end, from a handler.
void removeUnfinishedOutputAtOnce() {
    sayAbandonedAtOnce(abandonOutput(outputStream));
}

// The first line of each refusal of the output; any other failure is a failed open.
constexpr std::pair<Refusal, const char*> outputRefusals[] = {
    {outputIsInput, " Output file %s is the input file.\n"},
    {outputMayBeInput, " Cannot tell whether output file %s is the input file.\n"},
    {outputIsStandardOutput, " Output file %s is the program's standard output.\n"},
    {outputIsStandardError, " Output file %s is the program's standard error.\n"},
};

Stop openFiles() {
    if (runSettings.inputPath[0] == '\0')
        return {"You Did not enter a input file name\n\n", "", nullptr,
                refusal("no input file name (-I)")};
    if (runSettings.outputPath[0] == '\0')
        return {"You Did not enter a output file name\n\n", "", nullptr,
                refusal("no output file name (-O)")};
    Result why = openInput(inputStream, runSettings.inputPath);
    if (!why) return {" Failed to open input file %s.\n", shownInput, shownInput, why};
    // Armed before the output's first step: from then on a fatal end leaves nothing.
    prepareAbandonedReports();
    setFatalEndCleanup(removeUnfinishedOutputAtOnce);
    why = openOutput(outputStream, runSettings.outputPath, inputStream);
    if (why) return {};
    const char* firstLine = " Failed to open output file %s.\n";
    for (const auto& [refused, line] : outputRefusals)
        if (why.is(refused)) firstLine = line;
    return {firstLine, shownOutput, shownOutput, why};
}

// Closes both files and puts the output under its name; true when the whole input
// went into it without an error.
bool closeFiles() {
    closeInput(inputStream);
    // With -K the input goes away, so the output must be on the disk first.
    bool durable = runSettings.deleteInputOnExit && inputStream.reading.ok();
    if (durable) syncOutput(outputStream);
    endOutput(outputStream);
    if (!inputStream.reading) report(reporter, shownInput, inputStream.reading);
    if (!outputStream.writing) report(reporter, shownOutput, outputStream.writing);
    bool complete = inputStream.reading && outputStream.writing && !fatalEndUnderway();
    bool refused = false;
    if (complete) {
        Result placed = placeOutput(outputStream, durable);
        if (!placed) {
            report(reporter, shownOutput, "not written", placed);
            refused = true;
            complete = false;
        }
        if (outputStream.place.displacedLeft)
            report(reporter, shownOutput,
                   endingIn(refusal("the file that was under its name is left as "),
                            outputStream.place.aside.hidden));
    }
    if (!complete) {
        Abandoned what = abandonOutput(outputStream);
        // A refusal has said already that it was not written.
        if (!refused || what == Abandoned::leftover) sayAbandoned(what);
    }
    closeOutput(outputStream);
    if (complete && !outputStream.writing) {
        report(reporter, shownOutput, outputStream.writing);
        complete = false;
    }
    return complete;
}

// -K: the input goes only when the checks allow it; otherwise it stays and we say why.
bool deleteInputFile() {
    Result deleted = deleteInput(inputStream, outputStream);
    if (deleted) return true;
    if (inputStream.keptAs[0] != '\0') deleted = endingIn(deleted, inputStream.keptAs);
    report(reporter, shownInput, "not deleted", deleted);
    return false;
}

// The end of a run that reached its conversion, in the order promised: the summary is
// out before -K's deletion, and the exit routine's tones and contact block follow it.
int endRun(bool completed, const ConversionCounters& counters, const ElapsedClock& clock) {
    setCursorShape(console, CursorShape::normal);
    printText(console, "\n");
    if (!runSettings.showProgress) reportElapsedTime(console, clock);
    printFormat(console, "Number of byte(s) change          %llu\n",
                static_cast<unsigned long long>(counters.bytesChanged));
    flushConsole(console);
    if (!completed) return 1;
    if (runSettings.deleteInputOnExit && !deleteInputFile()) return 1;
    return 0;
}

// Registered first, so that it runs last: everything printed reaches the terminal,
// which goes back as it was found. Every message went there: a script must learn
// that they were lost.
void closeConsoleAtExit() {
    if (Result closed = closeConsole(console); !closed) {
        report(Reporter{"tabulose", nullptr}, nullptr, "write error", closed);
        raiseExitStatus(1);
    }
}

} // namespace

int runTabulose(int argumentCount, char** argumentList) {
    ElapsedClock clock;
    startClock(clock);
    argumentList = programArguments(argumentCount, argumentList);
    openConsole(console, 1);
    registerExitHandler(closeConsoleAtExit);
    startProcessServices();

    setCursorShape(console, CursorShape::hidden);
    registerExitHandler(onProgramExit);

    if (!programIsIntact()) {
        report(reporter, nullptr, refusal("program file is damaged or has been modified"));
        exitProgram(1);
    }

    if (argumentCount < 2) {
        Keyboard keyboard;
        openKeyboard(keyboard, console);
        showUsagePages(console, keyboard);
    }

    OptionScanner scanner;
    scanner.console = &console;
    Result options = readOptions(runSettings, scanner, argumentCount, argumentList);
    showNames();

    printText(console, "\n");
    printText(console, titleLine);
    printText(console, "PLEASE WAIT........\n\n");
    flushConsole(console);

    if (!options)
        errorExit({" The name after %s is longer than 255 characters.\n", runSettings.refusedOption,
                   nullptr, options});
    if (Stop stop = openFiles(); stop.firstLineFormat != nullptr) errorExit(stop);
    ProgressState progress;
    progress.inputLength = inputLength(inputStream);
    if (runSettings.showProgress) drawProgressScreen(console, titleLine, revisionDate);

    ConversionCounters counters;
    Display display{progress, clock};
    ProgressHook hook;
    if (runSettings.showProgress) hook = {updateDisplay, &display};
    setSink(converted, outputSink(outputStream));
    convertSpaceRuns(inputStream, converted, runSettings.spacesPerTab, counters, hook);

    bool completed = closeFiles();
    return endRun(completed, counters, clock);
}

void onProgramExit() {
    if (runSettings.beepOnExit) {
        flushConsole(console);
        Speaker speaker;
        openSpeaker(speaker, console.terminal);
        for (auto [hertz, milliseconds] : {std::pair{100u, 100u}, {50u, 50u}, {100u, 100u}}) {
            startTone(speaker, console, hertz);
            delayMs(speaker, milliseconds);
            stopTone(speaker);
        }
    }
    printText(console, "\n");
    printQuestionsLines();
    printFormat(console, "%s\n%s\n%s\n\n%s\n\n", authorContactLines[0], authorContactLines[1],
                authorContactLines[2], authorContactLines[3]);
    setCursorShape(console, CursorShape::normal);
}
