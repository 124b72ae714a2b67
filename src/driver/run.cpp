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

#include <cerrno>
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
// Made ready when the output is opened, since a signal handler may have to print it.
char outputRemovedLine[shownNameCapacity + 64];
std::size_t outputRemovedLength = 0;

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

void writeError(const char* text) {
    printErrorLine(console, text);
}

void reportFailure(const char* shownName, int error) {
    report(reporter, shownName, systemFailure(error));
}

// With an error, the system's reason follows the first line on standard error.
[[noreturn]] void errorExit(const char* firstLineFormat, const char* detail, int error = 0) {
    printFormat(console, firstLineFormat, detail);
    if (error != 0) reportFailure(detail, error);
    printQuestionsLines();
    printFormat(console, "%s\n", authorContactLines[0]);
    setCursorShape(console, CursorShape::normal);
    exitProgram(1);
}

void prepareOutputRemovedLine() {
    char* out = outputRemovedLine;
    for (const char* part :
         {"tabulose: ", static_cast<const char*>(shownOutput), ": incomplete output removed\n"}) {
        std::size_t length = std::strlen(part);
        std::memcpy(out, part, length);
        out += length;
    }
    *out = '\0';
    outputRemovedLength = static_cast<std::size_t>(out - outputRemovedLine);
}

// On a fatal signal or an abnormal end, from a handler: only async-signal-safe calls.
void removeUnfinishedOutputAtOnce() {
    if (removeIncompleteOutput(outputStream))
        writeToStandardError(outputRemovedLine, outputRemovedLength);
}

void openFiles() {
    if (runSettings.inputPath[0] == '\0') errorExit("You Did not enter a input file name\n\n", "");
    if (runSettings.outputPath[0] == '\0')
        errorExit("You Did not enter a output file name\n\n", "");
    if (!openInput(inputStream, runSettings.inputPath))
        errorExit(" Failed to open input file %s.\n", shownInput, errno);
    switch (openOutput(outputStream, runSettings.outputPath, inputStream)) {
    case OutputOpening::opened:
        prepareOutputRemovedLine();
        setFatalEndCleanup(removeUnfinishedOutputAtOnce);
        break;
    case OutputOpening::failed:
        errorExit(" Failed to open output file %s.\n", shownOutput, errno);
    case OutputOpening::sameAsInput:
        errorExit(" Output file %s is the input file.\n", shownOutput);
    case OutputOpening::cannotTell:
        errorExit(" Cannot tell whether output file %s is the input file.\n", shownOutput, errno);
    }
}

// Closes both files; true when the whole input went into the output without an error.
bool closeFiles() {
    closeInput(inputStream);
    // With -K the input goes away, so the output must be on the disk first.
    if (runSettings.deleteInputOnExit && inputStream.error == 0) syncOutput(outputStream);
    closeOutput(outputStream);
    if (inputStream.error != 0) reportFailure(shownInput, inputStream.error);
    if (outputStream.error != 0) reportFailure(shownOutput, outputStream.error);
    bool complete = inputStream.error == 0 && outputStream.error == 0 && !fatalEndUnderway();
    if (complete)
        outputStream.removable = 0; // a whole copy stays, whatever happens next
    else if (removeIncompleteOutput(outputStream))
        writeError(outputRemovedLine);
    return complete;
}

// -K: the input goes only when the checks allow it; otherwise it stays and we say why.
void deleteInputFile() {
    DeletionCheck check = checkInputDeletion(inputStream, outputStream);
    if (check.verdict == InputDeletion::alreadyGone) return;
    if (check.verdict == InputDeletion::refused) {
        report(reporter, shownInput, "not deleted", refusal(check.reason, check.error));
        raiseExitStatus(1);
        return;
    }
    if (!deleteInput(inputStream) && errno != ENOENT) {
        reportFailure(shownInput, errno);
        raiseExitStatus(1);
    }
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
        errorExit(" The name after %s is longer than 255 characters.\n", option);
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
