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

inline const std::string pagePrompt = "Press any key to continue:\n\n\n";

inline const std::string usagePage =
    std::string("\n") + titleLine + "DATE LAST REVISED: Mar 22 1994 \n" +
    "Example usage: Tabulose [options ].\n"
    "  -I <input file name>   To tell the utility the input file name.\n"
    "  -O <output file name>  To tell the utility the output file name.\n"
    "  -K                     To delete input file on exit.\n"
    "  -T                     To beep on exit.\n"
    "  -S                     To turn Fast & Stealth Mode on.\n"
    "  -D <number of spaces>  To change the number of spaces to tab on.\n" +
    pagePrompt;

inline const std::string introductionPage =
    "Introduction  \n"
    "        As time goes by, more and more Mainframe Systems are being down\n"
    "sized to run on PC's. One of the biggest setbacks are file with Tabs & Spaces.\n"
    "You may want to change X amount of spaces to a tab to save space.\n"
    "Tabulose will convert X amount of spaces to a tab and put\n"
    "them on a new output file. files must be ASCII files.\n\n" +
    pagePrompt;
