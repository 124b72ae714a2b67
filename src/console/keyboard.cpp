// Where a key ends in the bytes a terminal sends: an escape sequence whole, a UTF-8
// character whole where the terminal speaks UTF-8, any other byte alone.
#include "console/keyboard.hpp"

namespace {

constexpr unsigned char escape = 0x1B;

std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

} // namespace

std::size_t keyLength(const unsigned char* bytes, std::size_t count, bool utf8) {
    if (count == 0) return 0;
    unsigned char lead = bytes[0];
    if (lead == escape) {
        if (count == 1) return 0; // maybe alone, maybe the start of a sequence
        if (bytes[1] == '[') {
            // CSI: parameters and intermediates, then one final byte.
            for (std::size_t at = 2; at < count; ++at)
                if (bytes[at] >= 0x40 && bytes[at] <= 0x7E)
                    return at + 1;
                else if (bytes[at] < 0x20 || bytes[at] > 0x3F)
                    return at; // not CSI after all
            return 0;
        }
        if (bytes[1] == 'O') return count >= 3 ? 3 : 0; // SS3: one more byte
        return 2;                                       // ESC and a key: Alt with that key
    }
    std::size_t expected = utf8 ? utf8Length(lead) : 1;
    for (std::size_t at = 1; at < expected && at < count; ++at)
        if ((bytes[at] & 0xC0) != 0x80) return at; // a broken character ends where it breaks
    return count >= expected ? expected : 0;
}
