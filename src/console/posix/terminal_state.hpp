// The terminal's state that the POSIX signal handlers give back, kept current by the
// terminal and the keyboard. Only the console's POSIX files use this.
#pragma once

#include <termios.h>

void watchTerminal(int fd);
// While raw is not null the keyboard at fd is in raw mode and normal is its mode before.
void noteKeyboardMode(int fd, const termios* normal, const termios* raw);
