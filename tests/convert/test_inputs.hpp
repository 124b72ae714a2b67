// Text for the tests of indentation and of where a conversion first changes: lines of
// every shape, and where two texts part.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

// Line by line: an indentation of spaces and tabs, now and then a very long run; a rest
// of bytes of every kind with runs of spaces among them; LF or CR LF.
inline std::string randomIndentedText(std::mt19937& random, std::size_t length) {
    static const char rest[] = {'a', 'Z', '"', '\0', '\xff', '\r', '\t', ' ', ' ', ' '};
    std::string text;
    while (text.size() < length) {
        for (auto stretch = random() % 5; stretch > 0; --stretch) {
            std::size_t run = random() % 30 == 0 ? random() % 5000 : random() % 10;
            text.append(run, random() % 3 == 0 ? '\t' : ' ');
        }
        for (auto bytes = random() % 40; bytes > 0; --bytes)
            text.append(random() % 8 == 0 ? random() % 12 : 1, rest[random() % sizeof rest]);
        text += random() % 4 == 0 ? "\r\n" : "\n";
    }
    text.resize(length);
    return text;
}

inline constexpr std::uint64_t noDifference = UINT64_MAX;

// The first position at which two texts differ.
inline std::uint64_t firstDifference(std::string_view one, std::string_view other) {
    std::size_t at = 0;
    while (at < one.size() && at < other.size() && one[at] == other[at])
        ++at;
    return at == one.size() && at == other.size() ? noDifference : at;
}
