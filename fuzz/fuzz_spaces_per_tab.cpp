// Fuzzes the reading of the number after -D with any text: it must equal a plain
// computation of the rule (white space, a sign, digits modulo 2^32, two's complement).
#include "driver/settings.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::uint32_t reference(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && std::string(" \t\n\v\f\r").find(text[at]) != std::string::npos)
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value =
            (value * 10 + static_cast<std::uint64_t>(text[at++] - '0')) % (std::uint64_t{1} << 32);
    if (negative) value = ((std::uint64_t{1} << 32) - value) % (std::uint64_t{1} << 32);
    return static_cast<std::uint32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0')); // as the command line hands it over
    if (readSpacesPerTab(text.c_str()) != reference(text)) std::abort();
    return 0;
}
