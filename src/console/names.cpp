// Escaping the control bytes of a name, and nothing else.
#include "console/names.hpp"

namespace {

bool isC1InUtf8(const unsigned char* at) {
    // Reading at[1] needs no length check: at[0] is not the terminator here, so at[1] is at worst
    // the terminator, which fails the range.
    return at[0] == 0xC2 && at[1] >= 0x80 && at[1] <= 0x9F;
}

} // namespace

void showName(const char* name, bool utf8, char* shown, std::size_t capacity) {
    if (capacity == 0) return;
    std::size_t used = 0;
    auto put = [&](char c) {
        if (used + 1 < capacity) shown[used++] = c;
    };
    auto escape = [&](unsigned char byte) {
        // An escape goes in whole or not at all, with one byte kept for the terminator. Byte 0x1B
        // becomes \033.
        if (used + 4 >= capacity) return;
        put('\\');
        put(static_cast<char>('0' + (byte >> 6)));
        put(static_cast<char>('0' + ((byte >> 3) & 7)));
        put(static_cast<char>('0' + (byte & 7)));
    };
    for (auto* at = reinterpret_cast<const unsigned char*>(name); *at != 0; ++at) {
        unsigned char byte = *at;
        if (utf8 && isC1InUtf8(at)) {
            escape(at[0]);
            escape(at[1]);
            // The loop's own step passes the pair's other byte.
            ++at;
        } else if (byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80 && byte <= 0x9F)) {
            escape(byte);
        } else {
            put(static_cast<char>(byte));
        }
    }
    shown[used] = '\0';
}
