// The conversion of indentation only as the plain byte-at-a-time loop: the model the
// block function and the search for its first change must equal.
#pragma once

#include "support/reference_conversion.hpp"

#include <cstdint>
#include <string>
#include <string_view>

inline ReferenceResult referenceConvertLeading(std::string_view input, std::uint32_t spacesPerTab) {
    ReferenceResult result;
    std::uint32_t pendingSpaces = 0;
    bool inIndentation = true;
    for (char c : input) {
        if (inIndentation && c == ' ') {
            pendingSpaces += 1;
            if (pendingSpaces < spacesPerTab) continue;
            pendingSpaces = 0;
            result.bytesChanged += 3;
            result.output += '\t';
            continue;
        }
        if (pendingSpaces > 0) result.output.append(pendingSpaces, ' ');
        pendingSpaces = 0;
        if (c == '\n')
            inIndentation = true;
        else if (c != '\t')
            inIndentation = false;
        result.output += c;
    }
    if (pendingSpaces > 0) result.output.append(pendingSpaces, ' ');
    return result;
}
