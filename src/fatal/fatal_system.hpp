// What the fatal ends' shared part and the system's part give each other. Only the
// fatal ends' own files use this.
#pragma once

#include "fatal/fatal.hpp"

// What catchFatalEnds or watchFatalEnds was given, for the system's handlers.
const FatalEndTerminal& fatalEndTerminal();
void keepFatalEndTerminal(const FatalEndTerminal& terminal);
// What a fatal end does before the process dies: the terminal given back, then the
// clean-up run.
void runFatalEndSteps();
// Noted by a handler as it starts ending the process, so that another thread stops
// counting the run as complete; async-signal-safe.
void noteFatalEndUnderway();
// Waits until the process ends, which another thread does.
[[noreturn]] void waitForTheEnd();
