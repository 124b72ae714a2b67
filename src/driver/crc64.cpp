// CRC-64/XZ by tables, and the choice of the processor's faster way: the table for
// one byte is in the program, the eight for a word at a time are made when needed,
// since 16 KiB more in the program would only be read to be thrown away.
#include "driver/crc64.hpp"

#include "base/processor.hpp"

#include <array>

namespace {

// Bit-reversed: the lowest bit stands for the highest power, so every step here shifts right and
// looks at the low end.
constexpr std::uint64_t polynomial = 0xC96C5795D7870F42ULL;

constexpr std::array<std::uint64_t, 256> byteTable = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t byte = 0; byte < 256; ++byte) {
        // Eight single-bit steps on the byte alone. For 128, seven shifts bring it to 1 and the
        // eighth leaves the polynomial itself, so byteTable[128] equals it.
        std::uint64_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? polynomial : 0);
        table[byte] = crc;
    }
    return table;
}();

using WordTables = std::uint64_t[8][256];

// Entry [n][b] is byte b's effect once n zero bytes have followed it. Each table is derived from
// the one before, so they must be filled in rising order.
void makeWordTables(WordTables& tables) {
    for (std::size_t byte = 0; byte < 256; ++byte)
        tables[0][byte] = byteTable[byte];
    for (std::size_t table = 1; table < 8; ++table)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[table][byte] =
                (tables[table - 1][byte] >> 8) ^ byteTable[tables[table - 1][byte] & 0xFF];
}

// Puts the first byte lowest whatever the processor's byte order or the address's alignment; eight
// bytes must be readable.
CRC64_READS_WHOLE_IMAGE std::uint64_t readWord(const unsigned char* at) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
        word |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return word;
}

CRC64_READS_WHOLE_IMAGE std::uint64_t crc64RawByByte(std::uint64_t crc, const unsigned char* bytes,
                                                     std::size_t count) {
    while (count-- > 0)
        crc = byteTable[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}

CRC64_READS_WHOLE_IMAGE std::uint64_t crc64RawByWords(const WordTables& t, std::uint64_t crc,
                                                      const unsigned char* bytes,
                                                      std::size_t count) {
    while (count >= 8) {
        // The register overlaps the word's eight bytes. The lowest came first and has seven more
        // behind it, hence t[7]; the top one has none, hence t[0].
        std::uint64_t word = crc ^ readWord(bytes);
        crc = t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^
              t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^
              t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56];
        bytes += 8;
        count -= 8;
    }
    // At most seven bytes are left; with none the register comes back unchanged.
    return crc64RawByByte(crc, bytes, count);
}

} // namespace

CRC64_READS_WHOLE_IMAGE std::uint64_t crc64RawByTable(std::uint64_t crc, const unsigned char* bytes,
                                                      std::size_t count) {
    // Filling 2048 entries would cost more than so short an input wins back; both paths give the
    // same register.
    if (count < 64) return crc64RawByByte(crc, bytes, count);
    WordTables tables;
    makeWordTables(tables);
    return crc64RawByWords(tables, crc, bytes, count);
}

const FastCrc64* usableFastCrc64() {
    const ProcessorFeatures features = processorFeatures();
    // The first match wins, so the list's order decides; an empty list gives null.
    for (const FastCrc64* way : builtFastCrc64s())
        if (features.hasAll(way->needs)) return way;
    return nullptr;
}

void startCrc64(Crc64Stream& stream) {
    startCrc64(stream, usableFastCrc64());
}

void startCrc64(Crc64Stream& stream, const FastCrc64* way) {
    stream.crc = ~std::uint64_t{0};
    stream.fast = way;
    // With a way given the tables stay uninitialized, so fast must not be set to null later.
    if (way == nullptr) makeWordTables(stream.tables);
}

void addToCrc64(Crc64Stream& stream, const unsigned char* bytes, std::size_t count) {
    stream.crc = stream.fast != nullptr ? stream.fast->raw(stream.crc, bytes, count)
                                        : crc64RawByWords(stream.tables, stream.crc, bytes, count);
}

std::uint64_t crc64Of(const Crc64Stream& stream) {
    // The stream is left as it was, so more pieces may still be added.
    return ~stream.crc;
}

std::uint64_t crc64(std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
    Crc64Stream stream;
    startCrc64(stream);
    // Undoes the inversion that ended the earlier digest; 0 becomes all ones, the usual start. It
    // must follow startCrc64, which sets the register too.
    stream.crc = ~crc;
    addToCrc64(stream, bytes, count);
    return crc64Of(stream);
}
