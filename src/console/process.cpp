// Exit handlers, exitProgram and abortProgram: the orderly and the abnormal end, the
// same on every system; how the process catches its fatal ends is the system's part.
#include "console/process.hpp"

#include "console/console.hpp"
#include "console/process_system.hpp"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int maxHandlers = 8;
ExitHandler handlers[maxHandlers];
int handlerCount = 0;
int exitStatus = 0;
Console* boundConsole = nullptr;
void (*fatalEndCleanup)() = nullptr;

void writeText(const char* text) {
    writeToStandardError(text, std::strlen(text));
}

} // namespace

void startProcessServices(Console& console) {
    boundConsole = &console;
    catchFatalEnds();
}

void setFatalEndCleanup(void (*cleanup)()) {
    fatalEndCleanup = cleanup;
}

void runFatalEndCleanup() {
    if (fatalEndCleanup != nullptr) fatalEndCleanup();
}

void registerExitHandler(ExitHandler handler) {
    if (handlerCount < maxHandlers) handlers[handlerCount++] = handler;
}

void raiseExitStatus(int status) {
    if (status > exitStatus) exitStatus = status;
}

void exitProgram(int status) {
    // Another thread is ending the process: it decides how.
    while (fatalEndUnderway())
        waitForTheEnd();
    exitStatus = status;
    while (handlerCount > 0)
        handlers[--handlerCount]();
    if (boundConsole != nullptr) {
        flushConsole(*boundConsole);
        // Every message went there: a script must learn that they were lost.
        if (boundConsole->writeError != 0) {
            writeText("tabulose: write error: ");
            writeText(std::strerror(boundConsole->writeError));
            writeText("\n");
            raiseExitStatus(1);
        }
    }
    std::exit(exitStatus);
}

void abortProgram() {
    // Standard output to the screen is unbuffered, so what was printed before is shown.
    if (boundConsole != nullptr) flushConsole(*boundConsole);
    giveTerminalBack();
    runFatalEndCleanup();
    writeText("Abnormal program termination\r\n");
    endAtOnce(3);
}
