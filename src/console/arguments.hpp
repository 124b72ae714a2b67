// The program's arguments as the portable code reads them.
#pragma once

#include <cstddef>

// The arguments in UTF-8, whatever the system hands the program.
char** programArguments(int argumentCount, char** argumentList);
// How many characters the system counts in an argument's name: its bytes on POSIX,
// its UTF-16 units on Windows.
std::size_t argumentCharacters(const char* argument);
// Whether an argument that programArguments gave was quoted on the command line, where
// the program sees the line as typed (Windows); false where the shell took the quotes.
bool argumentQuoted(const char* argument);
