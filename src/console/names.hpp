// File names as they are printed: a name may hold any byte, and a control byte sent
// to a terminal could retitle its window or switch its screen.
#pragma once

#include <cstddef>

// Room for any name of at most 255 characters (UTF-16 units on Windows, up to 3 bytes
// of UTF-8 each), every byte escaped.
inline constexpr std::size_t shownNameCapacity = 4 * 3 * 255 + 1;

// Copies name into shown (capacity bytes), control bytes as \ooo octal escapes: those
// below 32, 127, and the C1 controls, which are the bytes 0x80 to 0x9F on an 8-bit
// terminal and the characters U+0080 to U+009F in UTF-8. Other bytes are kept.
void showName(const char* name, bool utf8, char* shown, std::size_t capacity);
