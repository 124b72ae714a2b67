// Process services: exit handlers, the normal and the abnormal end, and the
// signal handling that gives the terminal back before the process dies.
#pragma once

#include <cstddef>
#include <termios.h>

struct Console;

using ExitHandler = void (*)();

// Remembers the console to flush at the end and installs the signal handlers. Any of
// the standard descriptors that is closed is taken by a placeholder first, so that no
// file opened later becomes standard output by accident.
void startProcessServices(Console& console);

// Runs when the process dies by a signal or stops abnormally, after the terminal is
// given back; it must be async-signal-safe.
void setFatalEndCleanup(void (*cleanup)());

// Handlers run at exitProgram, last registered first, each once.
void registerExitHandler(ExitHandler handler);
// A failed standard output is reported on standard error and ends with status 1.
[[noreturn]] void exitProgram(int status);
// A handler that finds a failure makes the process end with at least this status.
void raiseExitStatus(int status);
// The terminal is given back, the message goes to standard error, status 3; no handler runs.
[[noreturn]] void abortProgram();

// State the signal handlers restore. The console and the keyboard keep it current.
void watchTerminal(int fd);
// While raw is not null the keyboard at fd is in raw mode and normal is its mode before.
void noteKeyboardMode(int fd, const termios* normal, const termios* raw);
// Counts continues and resizes: after one the screen may hold anything.
unsigned terminalDisturbances();
// Writes the constant restore sequence and resets the keyboard; async-signal-safe.
void giveTerminalBack();
// Our process group is the foreground group of the terminal at fd, or the terminal is
// not our controlling one and so has none for us; async-signal-safe.
bool inForeground(int fd);
// Writes bytes to standard error as they are; async-signal-safe.
void writeToStandardError(const char* bytes, std::size_t count);
