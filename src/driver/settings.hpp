// What the command line asks for, and how the driver reads it from the scanner.
#pragma once

#include "driver/options.hpp"

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t maxPathLength = 255;
inline constexpr const char* optionLetters = "tTkKD:d:I:i:O:o:Ss";

struct RunSettings {
    char inputPath[maxPathLength + 1] = {};
    char outputPath[maxPathLength + 1] = {};
    std::uint32_t spacesPerTab = 4;
    bool deleteInputOnExit = false;
    bool beepOnExit = false;
    bool showProgress = true;
    bool conversionCompleted = false;
};

// The number after -D: white space, a sign, digits modulo 2^32, two's complement.
std::uint32_t readSpacesPerTab(const char* text);

// Scans every option into settings. Returns the letter of the first -I or -O whose
// name is too long to keep (that name is not taken), or 0.
char readOptions(RunSettings& settings, OptionScanner& scanner, int argumentCount,
                 char* const* argumentList);
