// What the command line asks for, and how the driver reads it from the scanner.
#pragma once

#include "convert/spaces_per_tab.hpp"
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

// Scans every option into settings. Returns the letter of the first -I or -O whose
// name is too long to keep (that name is not taken), or 0.
char readOptions(RunSettings& settings, OptionScanner& scanner, int argumentCount,
                 char* const* argumentList);
