// The program's messages as a user sees them on standard output, built from the
// fixed lines so that each test states only what differs.
#pragma once

#include "driver/texts.hpp"

#include <cstdint>
#include <string>

inline const std::string questionLines =
    "Questions or suggestions regarding Tabulose should be directed\nto the author\n";

inline std::string header() {
    return std::string("\n") + titleLine + "PLEASE WAIT........\n\n";
}

inline std::string contactBlock() {
    return "\n" + questionLines + authorContactLines[0] + "\n" + authorContactLines[1] + "\n" +
           authorContactLines[2] + "\n\n" + authorContactLines[3] + "\n\n";
}

// An error exit: its first line, the short contact lines, then the exit routine's block.
inline std::string errorExit(const std::string& firstLine) {
    return header() + firstLine + questionLines + authorContactLines[0] + "\n" + contactBlock();
}

// The closing lines; stealth mode tells the time taken, which in tests is under a second.
inline std::string summary(std::uint64_t bytesChanged, bool stealth = false) {
    return std::string("\n") +
           (stealth ? "Elapsed Time Tabulose         --->  0 Minute(s) and 0 Second(s)\n" : "") +
           "Number of byte(s) change          " + std::to_string(bytesChanged) + "\n";
}

// A run that reached its summary, with standard output not on a screen.
inline std::string completedRun(std::uint64_t bytesChanged, bool stealth = false) {
    return header() + summary(bytesChanged, stealth) + contactBlock();
}
