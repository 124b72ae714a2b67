// The run in its fixed order, the error exits and the exit routine. The records
// live here, one each for the whole run, since the exit routine reads them last.
#include "driver/run.hpp"

#include "console/arguments.hpp"
#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/keyboard.hpp"
#include "console/names.hpp"
#include "console/process.hpp"
#include "console/report.hpp"
#include "console/speaker.hpp"
#include "console/standard_error.hpp"
#include "convert/convert.hpp"
#include "convert/removal.hpp"
#include "convert/streams.hpp"
#include "driver/options.hpp"
#include "driver/selfcheck.hpp"
#include "driver/settings.hpp"
#include "driver/texts.hpp"
#include "driver/usage.hpp"
#include "progress/progress.hpp"

#include <cstdio>
#include <cstring>

namespace {

RunSettings runSettings;
ConversionCounters conversionCounters;
OptionScanner optionScanner;
InputStream inputStream;
OutputStream outputStream;
Console console;
Speaker speaker;
Keyboard keyboard;
ElapsedClock elapsedClock;
ProgressState progressState;

// The names as printed, control bytes escaped.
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

std::uint64_t updateDisplay(std::uint64_t position) {
    return performProgressUpdate(progressState, console, elapsedClock, position);
}

void printQuestionsLines() {
    printText(console, "Questions or suggestions regarding Tabulose should be directed\n");
    printText(console, "to the author\n");
}

// Every failure's line goes through the console, so that a screen on the same
// terminal stays whole.
Reporter reporter{"tabulose", &console};

void reportFailure(const char* shownName, int error) {
    report(reporter, shownName, systemFailure(error));
}

// The first line on standard output, and why on standard error.
[[noreturn]] void errorExit(const char* firstLineFormat, const char* detail, const char* name,
                            const Result& why) {
    printFormat(console, firstLineFormat, detail);
    if (!why.ok()) report(reporter, name, why);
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
char abandonedLines[abandonedKinds][reportCapacity + 1];
std::size_t abandonedLengths[abandonedKinds];

void prepareAbandonedLines() {
    for (std::size_t kind = 1; kind < abandonedKinds; ++kind)
        abandonedLengths[kind] = formatReport(abandonedLines[kind], reporter.program, shownOutput,
                                              nullptr, refusal(abandonedTexts[kind]));
    // The copy's hidden name is added when it is known.
    abandonedLengths[abandonedKinds - 1] -= 1;
}

// From a handler, only async-signal-safe calls: the lines were made ready.
void sayAbandonedAtOnce(Abandoned what) {
    auto kind = static_cast<std::size_t>(what);
    if (kind == 0 || kind >= abandonedKinds) return;
    writeToStandardError(abandonedLines[kind], abandonedLengths[kind]);
    if (what != Abandoned::leftover) return;
    const char* hidden = outputStream.place.aside.hidden;
    writeToStandardError(hidden, std::strlen(hidden));
    writeToStandardError("\n", 1);
}

void sayAbandoned(Abandoned what) {
    if (what == Abandoned::nothing) return;
    if (what != Abandoned::leftover) {
        report(reporter, shownOutput, refusal(abandonedTexts[static_cast<std::size_t>(what)]));
        return;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%s%s", abandonedTexts[static_cast<std::size_t>(what)],
                  outputStream.place.aside.hidden);
    report(reporter, shownOutput, refusal(text));
}

// On a fatal signal or an abnormal end, from a handler.
void removeUnfinishedOutputAtOnce() {
    sayAbandonedAtOnce(abandonOutput(outputStream));
}

void openFiles() {
    if (runSettings.inputPath[0] == '\0')
        errorExit("You Did not enter a input file name\n\n", "", nullptr,
                  refusal("no input file name (-I)"));
    if (runSettings.outputPath[0] == '\0')
        errorExit("You Did not enter a output file name\n\n", "", nullptr,
                  refusal("no output file name (-O)"));
    Result why = openInput(inputStream, runSettings.inputPath);
    if (!why) errorExit(" Failed to open input file %s.\n", shownInput, shownInput, why);
    // Armed before the output's first step: from then on a fatal end leaves nothing.
    prepareAbandonedLines();
    setFatalEndCleanup(removeUnfinishedOutputAtOnce);
    switch (openOutput(outputStream, runSettings.outputPath, inputStream, why)) {
    case OutputOpening::opened:
        return;
    case OutputOpening::failed:
        errorExit(" Failed to open output file %s.\n", shownOutput, shownOutput, why);
    case OutputOpening::sameAsInput:
        errorExit(" Output file %s is the input file.\n", shownOutput, shownOutput,
                  refusal("the output is the input file"));
    case OutputOpening::cannotTell:
        errorExit(" Cannot tell whether output file %s is the input file.\n", shownOutput,
                  shownOutput, why);
    case OutputOpening::isStandardOutput:
        errorExit(" Output file %s is the program's standard output.\n", shownOutput, shownOutput,
                  refusal("the output is the program's standard output"));
    case OutputOpening::isStandardError:
        errorExit(" Output file %s is the program's standard error.\n", shownOutput, shownOutput,
                  refusal("the output is the program's standard error"));
    }
}

// Closes both files and puts the output under its name; true when the whole input
// went into it without an error.
bool closeFiles() {
    closeInput(inputStream);
    // With -K the input goes away, so the output must be on the disk first.
    bool durable = runSettings.deleteInputOnExit && inputStream.error == 0;
    if (durable) syncOutput(outputStream);
    endOutput(outputStream);
    if (inputStream.error != 0) reportFailure(shownInput, inputStream.error);
    if (outputStream.error != 0) reportFailure(shownOutput, outputStream.error);
    bool complete = inputStream.error == 0 && outputStream.error == 0 && !fatalEndUnderway();
    bool refused = false;
    if (complete) {
        Result placed = placeOutput(outputStream, durable);
        if (!placed) {
            report(reporter, shownOutput, "not written", placed);
            refused = true;
            complete = false;
        }
        if (outputStream.place.displacedLeft) {
            char text[128];
            std::snprintf(text, sizeof text, "the file that was under its name is left as %s",
                          outputStream.place.aside.hidden);
            report(reporter, shownOutput, refusal(text));
        }
    }
    if (!complete) {
        Abandoned what = abandonOutput(outputStream);
        // A refusal has said already that it was not written.
        if (!refused || what == Abandoned::leftover) sayAbandoned(what);
    }
    closeOutput(outputStream);
    if (complete && outputStream.error != 0) {
        reportFailure(shownOutput, outputStream.error);
        complete = false;
    }
    return complete;
}

// -K: the input goes only when the checks allow it; otherwise it stays and we say why.
void deleteInputFile() {
    Result deleted = deleteInput(inputStream, outputStream);
    if (deleted) return;
    report(reporter, shownInput, "not deleted", deleted);
    raiseExitStatus(1);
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
    startClock(elapsedClock);
    argumentList = programArguments(argumentCount, argumentList);
    openConsole(console, 1);
    registerExitHandler(closeConsoleAtExit);
    openSpeaker(speaker, console.terminal);
    startProcessServices();

    setCursorShape(console, CursorShape::hidden);
    registerExitHandler(onProgramExit);

    if (!programFileIsIntact()) {
        report(reporter, nullptr, refusal("program file is damaged or has been modified"));
        exitProgram(1);
    }

    if (argumentCount < 2) {
        openKeyboard(keyboard, console);
        showUsagePages(console, keyboard);
    }

    char tooLong = readOptions(runSettings, optionScanner, argumentCount, argumentList);
    showNames();

    printText(console, "\n");
    printText(console, titleLine);
    printText(console, "PLEASE WAIT........\n\n");
    flushConsole(console);

    if (tooLong != 0) {
        char option[3] = {'-', tooLong, '\0'};
        char why[64];
        std::snprintf(why, sizeof why, "the name after %s is longer than 255 characters", option);
        errorExit(" The name after %s is longer than 255 characters.\n", option, nullptr,
                  refusal(why));
    }
    openFiles();
    progressState.inputLength = inputLength(inputStream);
    if (runSettings.showProgress) drawProgressScreen(console, titleLine, revisionDate);

    convertSpaceRuns(inputStream, outputStream, runSettings.spacesPerTab, conversionCounters,
                     runSettings.showProgress ? updateDisplay : nullptr);

    runSettings.conversionCompleted = closeFiles();
    setCursorShape(console, CursorShape::normal);
    printText(console, "\n");
    if (!runSettings.showProgress) reportElapsedTime(console, elapsedClock);
    printFormat(console, "Number of byte(s) change          %llu\n",
                static_cast<unsigned long long>(conversionCounters.bytesChanged));
    return runSettings.conversionCompleted ? 0 : 1;
}

void onProgramExit() {
    if (runSettings.deleteInputOnExit && runSettings.conversionCompleted) deleteInputFile();
    if (runSettings.beepOnExit) {
        flushConsole(console);
        for (auto [hertz, milliseconds] : {std::pair{100u, 100u}, {50u, 50u}, {100u, 100u}}) {
            startTone(speaker, console, hertz);
            delayMs(milliseconds);
            stopTone(speaker);
        }
    }
    printText(console, "\n");
    printQuestionsLines();
    printFormat(console, "%s\n%s\n%s\n\n%s\n\n", authorContactLines[0], authorContactLines[1],
                authorContactLines[2], authorContactLines[3]);
    setCursorShape(console, CursorShape::normal);
}
