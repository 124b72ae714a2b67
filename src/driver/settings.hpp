// What the command line asks for, and how the driver reads it from the scanner.
#pragma once

#include "base/result.hpp"
#include "convert/spaces_per_tab.hpp"
#include "driver/option_scanner.hpp"

#include <cstddef>
#include <cstdint>

// In characters as the system counts them in a name (bytes; UTF-16 units on Windows),
// so a name takes up to 3 bytes of UTF-8 for each.
inline constexpr std::size_t maxPathLength = 255;
inline constexpr std::size_t maxPathBytes = 3 * maxPathLength;
inline constexpr const char* optionLetters = "tTkKD:d:I:i:O:o:Ss";

struct RunSettings {
    char inputPath[maxPathBytes + 1] = {};
    char outputPath[maxPathBytes + 1] = {};
    std::uint32_t spacesPerTab = 4;
    bool deleteInputOnExit = false;
    bool beepOnExit = false;
    bool showProgress = true;
    // The option whose name readOptions refused, as typed ("-I", "-i", "-O" or "-o"),
    // or null.
    const char* refusedOption = nullptr;
};

// Scans every option into settings. A name after -I or -O too long to keep is not
// taken, and the first such is refused: the refusal names the option as it was typed.
Result readOptions(RunSettings& settings, OptionScanner& scanner, int argumentCount,
                   char* const* argumentList);
