// The conversion as the plain byte-at-a-time loop: the model the block kernels must equal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Walks the input once, holding back each run of spaces until it fills a tab or another byte
// breaks it, and returns the converted text with the running count.
struct ReferenceResult {
    std::string output;
    std::uint64_t bytesChanged = 0;
};

inline ReferenceResult referenceConvert(std::string_view input, std::uint32_t spacesPerTab,
                                        std::uint64_t bytesChanged = 0) {
    ReferenceResult result{{}, bytesChanged};
    std::uint32_t pendingSpaces = 0;
    for (char c : input) {
        if (c == ' ') {
            pendingSpaces += 1;
            if (pendingSpaces < spacesPerTab) continue;
            pendingSpaces = 0;
            result.bytesChanged += 3;
            result.output += '\t';
        } else {
            if (pendingSpaces > 0) result.output.append(pendingSpaces, ' ');
            pendingSpaces = 0;
            result.output += c;
        }
    }
    // Spaces still held when the input ends, such as the last two of six at spacesPerTab 4, are
    // written here.
    if (pendingSpaces > 0) result.output.append(pendingSpaces, ' ');
    return result;
}
