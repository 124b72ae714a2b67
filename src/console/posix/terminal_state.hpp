// The terminal's state that the POSIX signal handlers give back or take again, kept
// current by the terminal and the keyboard. Only the console's POSIX files use this.
#pragma once

#include <termios.h>

// The terminal the screen is drawn on, whose colours, character set and cursor a fatal
// end or a stop resets.
void watchTerminal(int fd);

// A terminal mode the program changed, with the mode it found: the screen's terminal
// without echo for the whole run, the keyboard's raw during a key wait.
enum class ModeOwner { screen, keyboard };
void noteChangedMode(ModeOwner owner, int fd, const termios& found, const termios& changed);
// The mode found is back: nothing is left to give back.
void forgetChangedMode(ModeOwner owner);
// Sets the mode found again, where the terminal is ours to set, and forgets it.
void giveChangedModeBack(ModeOwner owner);

// Our process group is the foreground group of the terminal at fd, or the terminal is
// not our controlling one and so has none for us; async-signal-safe.
bool inForeground(int fd);

// Counts continues and resizes: after one the screen may hold anything.
unsigned terminalDisturbances();

// For the signal handlers: a resize or a continue happened.
void noteDisturbance();
// For the continue handler: in the foreground again, the changed modes are taken again.
void takeChangedModesAgain();
