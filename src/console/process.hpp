// Process services: exit handlers, the normal and the abnormal end, and the handling
// of fatal ends, which gives the terminal back first.
#pragma once

using ExitHandler = void (*)();

// Catches the fatal ends: on POSIX every signal that would kill the process, and a
// standard descriptor that is closed is taken by a placeholder first, so that no file
// opened later becomes standard output by accident; on Windows Ctrl-C, Ctrl-Break,
// closing the window and faults.
void startProcessServices();

// Runs when the process is killed or stops abnormally, after the terminal is given
// back; it must be async-signal-safe.
void setFatalEndCleanup(void (*cleanup)());

// Handlers run at exitProgram, last registered first, each once.
void registerExitHandler(ExitHandler handler);
[[noreturn]] void exitProgram(int status);
// A handler that finds a failure makes the process end with at least this status.
void raiseExitStatus(int status);
// The terminal is given back, the message goes to standard error, status 3; no handler
// runs. What was printed before must have been flushed.
[[noreturn]] void abortProgram();

// A fatal end is being handled on another thread (Ctrl-C on Windows); the run must not
// count as complete, and the process ends as that handler decides.
bool fatalEndUnderway();
