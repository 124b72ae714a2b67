// The program's messages as a user sees them on standard output, built from the
// fixed lines so that each test states only what differs.
#pragma once

#include "driver/texts.hpp"

#include <cctype>
#include <chrono>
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

// The stealth time line of a run that took under a second.
inline const std::string quickTimeLine =
    "Elapsed Time Tabulose         --->  0 Minute(s) and 0 Second(s)\n";

// The closing lines; stealth mode tells the time taken, here none (see withTimeTaken).
inline std::string summary(std::uint64_t bytesChanged, bool stealth = false) {
    std::string lines = "\n";
    if (stealth) lines += quickTimeLine;
    lines += "Number of byte(s) change          " + std::to_string(bytesChanged) + "\n";
    return lines;
}

// A real run's output with the time on its stealth line put at 0, when that line has
// its form and its time is one the run can have taken: no more than took, as the test
// measured it around the run. A sync can take a second or more on a busy disk, so the
// value itself cannot be known. Any other output comes back as it is.
inline std::string withTimeTaken(const std::string& out, std::chrono::milliseconds took) {
    const std::string lineStart = quickTimeLine.substr(0, quickTimeLine.find("0 Minute"));
    std::size_t start = out.find(lineStart);
    if (start == std::string::npos) return out;
    std::size_t at = start + lineStart.size();
    // A number as printf's %u writes it.
    auto number = [&](unsigned long long& value) {
        std::size_t first = at;
        for (value = 0;
             at < out.size() && at - first < 9 && std::isdigit(static_cast<unsigned char>(out[at]));
             ++at)
            value = value * 10 + static_cast<unsigned>(out[at] - '0');
        return at > first && (at - first == 1 || out[first] != '0');
    };
    auto text = [&](const std::string& expected) {
        if (out.compare(at, expected.size(), expected) != 0) return false;
        at += expected.size();
        return true;
    };
    unsigned long long minutes = 0, seconds = 0;
    if (!number(minutes) || !text(" Minute(s) and ") || !number(seconds) || !text(" Second(s)\n") ||
        seconds >= 60 ||
        minutes * 60 + seconds > static_cast<unsigned long long>(took.count() / 1000))
        return out;
    std::string atZero = out;
    atZero.replace(start, at - start, quickTimeLine);
    return atZero;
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
