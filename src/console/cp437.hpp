// Code page 437, the PC's character set, as the terminal can show it: in UTF-8, or
// in 7 bits where the locale has another character set.
#pragma once

#include <string_view>

// The UTF-8 form of one code-page-437 byte; ASCII maps to itself.
std::string_view cp437ToUtf8(unsigned char byte);

// How a code-page-437 byte shows with 7-bit bytes only.
enum class SevenBitKind : unsigned char {
    ascii,       // the byte itself, or a letter or sign that looks like it
    lineDrawing, // a byte of the VT100 line-drawing set: frames, single lines for double
    block,       // a blank in inverse video
};
struct SevenBitGlyph {
    std::string_view byte; // one byte
    SevenBitKind kind;
};
SevenBitGlyph cp437ToSevenBit(unsigned char byte);
