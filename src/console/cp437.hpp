// Code page 437, the PC's character set, as UTF-8 for the terminal.
#pragma once

#include <string_view>

// The UTF-8 form of one code-page-437 byte; ASCII maps to itself.
std::string_view cp437ToUtf8(unsigned char byte);
