// Process services: exit handlers, the normal and the abnormal end, the program's
// arguments, and the handling of fatal ends that gives the terminal back first.
#pragma once

#include <cstddef>

struct Console;

using ExitHandler = void (*)();

// Remembers the console to flush at the end and catches the fatal ends: on POSIX
// every signal that would kill the process, and a standard descriptor that is closed
// is taken by a placeholder first, so that no file opened later becomes standard
// output by accident; on Windows Ctrl-C, Ctrl-Break, closing the window and faults.
void startProcessServices(Console& console);

// The arguments in UTF-8, whatever the system hands the program.
char** programArguments(int argumentCount, char** argumentList);

// Runs when the process is killed or stops abnormally, after the terminal is given
// back; it must be async-signal-safe.
void setFatalEndCleanup(void (*cleanup)());

// Handlers run at exitProgram, last registered first, each once.
void registerExitHandler(ExitHandler handler);
// A failed standard output is reported on standard error and ends with status 1.
[[noreturn]] void exitProgram(int status);
// A handler that finds a failure makes the process end with at least this status.
void raiseExitStatus(int status);
// The terminal is given back, the message goes to standard error, status 3; no handler runs.
[[noreturn]] void abortProgram();

// A fatal end is being handled on another thread (Ctrl-C on Windows); the run must not
// count as complete, and the process ends as that handler decides.
bool fatalEndUnderway();

// Counts continues and resizes: after one the screen may hold anything.
unsigned terminalDisturbances();
// Gives the terminal back: colours, cursor, keyboard mode; async-signal-safe.
void giveTerminalBack();
// Our process group is the foreground group of the terminal at fd, or the terminal is
// not our controlling one and so has none for us; async-signal-safe.
bool inForeground(int fd);
// Writes bytes to standard error as they are; async-signal-safe.
void writeToStandardError(const char* bytes, std::size_t count);
