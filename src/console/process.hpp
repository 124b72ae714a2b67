// Process services: exit handlers, the normal and the abnormal end, and catching the
// fatal ends, which give the terminal back first.
#pragma once

using ExitHandler = void (*)();

// Catches the fatal ends, the console's terminal given back by each; on POSIX a
// standard descriptor that is closed is taken by a placeholder first, so that no file
// opened later becomes standard output by accident, and the stop and continue signals
// give the terminal back and take it again.
void startProcessServices();

// Handlers run at exitProgram, last registered first, each once.
void registerExitHandler(ExitHandler handler);
[[noreturn]] void exitProgram(int status);
// A handler that finds a failure makes the process end with at least this status.
void raiseExitStatus(int status);
// The terminal is given back, the message goes to standard error, status 3; no handler
// runs. What was printed before must have been flushed.
[[noreturn]] void abortProgram();
