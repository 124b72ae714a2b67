// Fuzzes the keyboard's decoding of key codes with any byte stream, in UTF-8 and
// outside it: once a key is complete, more bytes never change where it ends; it is
// known at most one byte after its end; and the stream always splits into keys.
//   a byte whose lowest bit chooses UTF-8, then the stream
#include "console/keyboard.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    bool utf8 = (data[0] & 1) == 0;
    std::size_t at = 1;
    while (at < size) {
        std::size_t left = size - at;
        // The first count of bytes at which the key is known to be complete.
        std::size_t known = 1;
        while (known <= left && keyLength(data + at, known, utf8) == 0)
            ++known;
        if (known > left) break; // cut short at the end: taken as it came
        std::size_t length = keyLength(data + at, known, utf8);
        if (length == 0 || length > known || known > length + 1)
            std::abort(); // one byte of lookahead at most
        for (std::size_t longer = known; longer <= left; ++longer)
            if (keyLength(data + at, longer, utf8) != length)
                std::abort(); // more bytes change nothing
        at += length;
    }
    return 0;
}
