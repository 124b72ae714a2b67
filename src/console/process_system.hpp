// What the process services take from the system they run on: catching the fatal
// ends, and ending at once. Only the process services' own files use this.
#pragma once

// Installs what gives the terminal back and runs the fatal-end cleanup when the
// process is killed or faults.
void catchFatalEnds();
// Ends the process with status, running nothing more.
[[noreturn]] void endAtOnce(int status);
// The cleanup set with setFatalEndCleanup, if any; for the system's handlers.
void runFatalEndCleanup();
// Waits while another thread ends the process.
void waitForTheEnd();
