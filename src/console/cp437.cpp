// Code page 437 to UTF-8, and to 7 bits: one table each, ASCII passes unchanged.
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
    for (std::size_t i = 0; i < 128; ++i)
        table[i] = static_cast<char>(i);
    return table;
}();

// The upper half in 7 bits: letters without their accents, signs by their nearest
// ASCII look; 'L' marks a byte of the line-drawing set, 'B' a block.
constexpr std::string_view sevenBitUpper = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf" // 0x80-0x9F
                                           "aiounNao?--?"
                                           "?!<>"              // 0xA0-0xAF
                                           "LLLLLLLLLLLLLLLL"  // 0xB0-0xBF: shades and frames
                                           "LLLLLLLLLLLLLLLL"  // 0xC0-0xCF
                                           "LLLLLLLLLLLBBBBB"  // 0xD0-0xDF: frames, then blocks
                                           "aBGpSsutFOOd8fen"  // 0xE0-0xEF
                                           "=+><()/~o..vn2# "; // 0xF0-0xFF

// The line-drawing byte for 0xB0 to 0xDA: shades as the checkerboard, every frame
// piece by its single-line form.
constexpr std::string_view lineDrawing = "aaaxuuukkuxkjjjk" // 0xB0-0xBF
                                         "mvwtqnttmlvwtqnv" // 0xC0-0xCF
                                         "vwwmmllnnjl";     // 0xD0-0xDA

} // namespace

SevenBitGlyph cp437ToSevenBit(unsigned char byte) {
    if (byte < 0x80) return {cp437ToUtf8(byte), SevenBitKind::ascii};
    // Taken by index, not substr, whose range check would need the C++ runtime
    // wherever the compiler does not see it through.
    std::string_view look{&sevenBitUpper[byte - 0x80], 1};
    if (look == "L" && byte >= 0xB0 && byte <= 0xDA)
        return {{&lineDrawing[byte - 0xB0], 1}, SevenBitKind::lineDrawing};
    if (look == "B") return {" ", SevenBitKind::block};
    return {look, SevenBitKind::ascii};
}

std::string_view cp437ToUtf8(unsigned char byte) {
    if (byte < 0x80) return {&lowerHalf[byte], 1};
    return upperHalf[byte - 0x80];
}
