// How many spaces make a tab, read from the text of an option: the same rule for
// every program that converts.
#pragma once

#include <cstdint>

// White space, a sign, digits modulo 2^32, two's complement; nothing is refused.
std::uint32_t readSpacesPerTab(const char* text);
