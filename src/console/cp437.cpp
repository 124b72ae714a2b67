// Code page 437 to UTF-8: one table, ASCII passes unchanged.
#include "console/cp437.hpp"

#include <array>

namespace {

// Glyphs of the upper half, 0x80 to 0xFF.
constexpr std::array<std::string_view, 128> upperHalf = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00A0",
};

constexpr std::array<char, 128> lowerHalf = [] {
    std::array<char, 128> table{};
    for (int i = 0; i < 128; ++i)
        table[i] = static_cast<char>(i);
    return table;
}();

} // namespace

std::string_view cp437ToUtf8(unsigned char byte) {
    if (byte < 0x80) return {&lowerHalf[byte], 1};
    return upperHalf[byte - 0x80];
}
