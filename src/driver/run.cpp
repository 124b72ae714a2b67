// The run in its fixed order, the error exits and the exit routine. The records
// live here, one each for the whole run, since the exit routine reads them last.
#include "driver/run.hpp"

#include "console/clock.hpp"
#include "console/console.hpp"
#include "console/keyboard.hpp"
#include "console/process.hpp"
#include "console/speaker.hpp"
#include "convert/convert.hpp"
#include "convert/streams.hpp"
#include "driver/options.hpp"
#include "driver/selfcheck.hpp"
#include "driver/settings.hpp"
#include "driver/texts.hpp"
#include "driver/usage.hpp"
#include "progress/progress.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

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

std::uint64_t updateDisplay(std::uint64_t position) {
    return performProgressUpdate(progressState, console, elapsedClock, position);
}

void printQuestionsLines() {
    printText(console, "Questions or suggestions regarding Tabulose should be directed\n");
    printText(console, "to the author\n");
}

[[noreturn]] void errorExit(const char* firstLineFormat, const char* detail) {
    printFormat(console, firstLineFormat, detail);
    printQuestionsLines();
    printFormat(console, "%s\n", authorContactLines[0]);
    setCursorShape(console, CursorShape::normal);
    exitProgram(1);
}

// One line on standard error, after everything printed so far.
void reportFailure(const char* name, int error) {
    flushConsole(console);
    char line[maxPathLength + 256] = "tabulose: ";
    std::strncat(line, name, maxPathLength);
    std::strcat(line, ": ");
    std::strncat(line, std::strerror(error), 200);
    std::strcat(line, "\n");
    ssize_t ignored = ::write(2, line, std::strlen(line));
    (void)ignored;
}

void openFiles() {
    if (runSettings.inputPath[0] == '\0') errorExit("You Did not enter a input file name\n\n", "");
    if (runSettings.outputPath[0] == '\0')
        errorExit("You Did not enter a output file name\n\n", "");
    if (!openInput(inputStream, runSettings.inputPath))
        errorExit(" Failed to open input file %s.\n", runSettings.inputPath);
    switch (openOutput(outputStream, runSettings.outputPath, inputStream)) {
    case OutputOpening::opened:
        break;
    case OutputOpening::failed:
        errorExit(" Failed to open output file %s.\n", runSettings.outputPath);
    case OutputOpening::sameAsInput:
        errorExit(" Output file %s is the input file.\n", runSettings.outputPath);
    }
}

// Closes both files; true when the whole input went into the output without an error.
bool closeFiles() {
    closeInput(inputStream);
    // With -K the input goes away, so the output must be on the disk first.
    if (runSettings.deleteInputOnExit && inputStream.error == 0) syncOutput(outputStream);
    closeOutput(outputStream);
    if (inputStream.error != 0) reportFailure(runSettings.inputPath, inputStream.error);
    if (outputStream.error != 0) reportFailure(runSettings.outputPath, outputStream.error);
    return inputStream.error == 0 && outputStream.error == 0;
}

} // namespace

int runTabulose(int argumentCount, char** argumentList) {
    startClock(elapsedClock);
    openConsole(console, STDOUT_FILENO);
    openSpeaker(speaker, console);
    startProcessServices(console);

    setCursorShape(console, CursorShape::hidden);
    registerExitHandler(onProgramExit);

    if (!programFileIsIntact()) {
        flushConsole(console);
        constexpr char damaged[] = "tabulose: program file is damaged or has been modified\n";
        ssize_t ignored = ::write(STDERR_FILENO, damaged, sizeof damaged - 1);
        (void)ignored;
        exitProgram(1);
    }

    if (argumentCount < 2) {
        openKeyboard(keyboard, console);
        showUsagePages(console, keyboard);
    }

    char tooLong = readOptions(runSettings, optionScanner, argumentCount, argumentList);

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
    // An input that someone else removed meanwhile is gone as asked.
    if (runSettings.deleteInputOnExit && runSettings.conversionCompleted &&
        ::unlink(runSettings.inputPath) != 0 && errno != ENOENT) {
        reportFailure(runSettings.inputPath, errno);
        raiseExitStatus(1);
    }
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
