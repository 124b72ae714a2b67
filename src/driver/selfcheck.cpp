// The self-check. The field is found in the file by its marker, which exists only
// once, in the field itself: the code searches with the bytes of the loaded field.
// How a file is mapped and written is the system's part (program_file.hpp).
#include "driver/selfcheck.hpp"

#include "base/processor.hpp"
#include "driver/crc64_fast.hpp"
#include "driver/program_file.hpp"

#include <array>
#include <cstring>

namespace {

constexpr std::size_t markerLength = 16;
constexpr std::size_t digestLength = 8;
constexpr std::size_t fieldLength = markerLength + digestLength + 8;
constexpr std::uint64_t stampedMagic = 0x5354414D50454421ULL; // "STAMPED!"

} // namespace

// Written into the file after linking; volatile so that the compiler keeps it whole.
// marker | digest | state: 0 unstamped, stampedMagic stamped.
extern "C" {
[[gnu::used]] volatile unsigned char tabuloseStampField[fieldLength] = {
    'T', 'a', 'b', 'u', 'l', 'o', 's', 'e', 0x01, 0x9C, 0x5E, 0x77, 0xA3, 0x42, 0x5A, 0xC3};
}

namespace {

constexpr std::uint64_t polynomial = 0xC96C5795D7870F42ULL;

// The table for one byte; the program file carries only this one.
constexpr std::array<std::uint64_t, 256> byteTable = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t byte = 0; byte < 256; ++byte) {
        std::uint64_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? polynomial : 0);
        table[byte] = crc;
    }
    return table;
}();

// Eight bytes at a time, for processors without a faster way: made for each digest
// that needs them, since 16 KiB more in the file would cost every check at start-up.
struct WordTables {
    std::uint64_t entries[8][256];
};

void makeWordTables(WordTables& tables) {
    for (std::size_t byte = 0; byte < 256; ++byte)
        tables.entries[0][byte] = byteTable[byte];
    for (std::size_t table = 1; table < 8; ++table)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables.entries[table][byte] = (tables.entries[table - 1][byte] >> 8) ^
                                          byteTable[tables.entries[table - 1][byte] & 0xFF];
}

struct Marker {
    unsigned char bytes[markerLength];
};

Marker ownMarker() {
    Marker marker;
    for (std::size_t i = 0; i < markerLength; ++i)
        marker.bytes[i] = tabuloseStampField[i];
    return marker;
}

std::uint64_t readWord(const unsigned char* at) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
        word |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return word;
}

struct Field {
    std::size_t at;
    std::uint64_t digest;
    std::uint64_t state;
};

// Finds the file's one field; false when there is none or more than one. The search
// looks for the marker's rarest byte, which seldom occurs elsewhere in a program.
bool findField(const MappedFile& file, Field& field) {
    const Marker marker = ownMarker();
    constexpr std::size_t rare = 9; // 0x9C, a byte compilers seldom emit
    int count = 0;
    for (std::size_t at = rare; at + fieldLength - rare <= file.size; ++at) {
        const void* next = std::memchr(file.bytes + at, marker.bytes[rare], file.size - at);
        if (next == nullptr) break;
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(next) - file.bytes);
        std::size_t start = at - rare;
        if (start + fieldLength > file.size) break;
        if (std::memcmp(file.bytes + start, marker.bytes, markerLength) != 0) continue;
        if (++count > 1) return false;
        field = {start, readWord(file.bytes + start + markerLength),
                 readWord(file.bytes + start + markerLength + digestLength)};
    }
    return count == 1;
}

// The field nearest the end of the file, where the program's data lies: a check needs
// no second search for another field, since any change shows in the digest anyway.
bool findLastField(const MappedFile& file, Field& field) {
    const Marker marker = ownMarker();
    for (std::size_t at = file.size >= fieldLength ? file.size - fieldLength + 1 : 0; at-- > 0;) {
        if (file.bytes[at] != marker.bytes[0] ||
            std::memcmp(file.bytes + at, marker.bytes, markerLength) != 0)
            continue;
        field = {at, readWord(file.bytes + at + markerLength),
                 readWord(file.bytes + at + markerLength + digestLength)};
        return true;
    }
    return false;
}

std::uint64_t crc64RawByByte(std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
    while (count-- > 0)
        crc = byteTable[(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint64_t crc64RawByWords(const WordTables& tables, std::uint64_t crc,
                              const unsigned char* bytes, std::size_t count) {
    const auto& t = tables.entries;
    while (count >= 8) {
        std::uint64_t word = crc ^ readWord(bytes);
        crc = t[7][word & 0xFF] ^ t[6][(word >> 8) & 0xFF] ^ t[5][(word >> 16) & 0xFF] ^
              t[4][(word >> 24) & 0xFF] ^ t[3][(word >> 32) & 0xFF] ^ t[2][(word >> 40) & 0xFF] ^
              t[1][(word >> 48) & 0xFF] ^ t[0][word >> 56];
        bytes += 8;
        count -= 8;
    }
    return crc64RawByByte(crc, bytes, count);
}

// The faster way, where this processor runs what its unit is compiled for; or null.
const FastCrc64* usableFastCrc64() {
    const FastCrc64* fast = fastCrc64();
    return fast != nullptr && processorFeatures().hasAll(fast->needs) ? fast : nullptr;
}

// The digest of the file with its stored digest blank and its state as given, in one
// pass: the bytes before the digest, eight zeros, the state, the bytes after it.
template <typename Raw>
std::uint64_t digestWith(Raw raw, const MappedFile& file, const Field& field, std::uint64_t state) {
    std::size_t digestAt = field.at + markerLength;
    std::size_t after = digestAt + digestLength + 8;
    unsigned char middle[digestLength + 8] = {};
    for (std::size_t i = 0; i < 8; ++i)
        middle[digestLength + i] = static_cast<unsigned char>(state >> (8 * i));
    std::uint64_t crc = raw(~std::uint64_t{0}, file.bytes, digestAt);
    crc = raw(crc, middle, sizeof middle);
    return ~raw(crc, file.bytes + after, file.size - after);
}

// The way to the digest is chosen once for the file, and the tables made once.
std::uint64_t digestOf(const MappedFile& file, const Field& field, std::uint64_t state) {
    if (const FastCrc64* fast = usableFastCrc64()) return digestWith(fast->raw, file, field, state);
    WordTables tables;
    makeWordTables(tables);
    auto byWords = [&tables](std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
        return crc64RawByWords(tables, crc, bytes, count);
    };
    return digestWith(byWords, file, field, state);
}

} // namespace

std::uint64_t crc64RawByTable(std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
    if (count < 64) return crc64RawByByte(crc, bytes, count);
    WordTables tables;
    makeWordTables(tables);
    return crc64RawByWords(tables, crc, bytes, count);
}

std::uint64_t crc64(std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
    if (const FastCrc64* fast = usableFastCrc64()) return ~fast->raw(~crc, bytes, count);
    return ~crc64RawByTable(~crc, bytes, count);
}

namespace {

// A file mapped for reading: no read at all, and the program's own file is in memory
// already. For the stamp tool and the tests: exactly one field.
FileCheck checkMappedFile(const MappedFile& file) {
    Field field{};
    if (!findField(file, field) || (field.state != 0 && field.state != stampedMagic))
        return FileCheck::damaged;
    if (field.state == 0) return FileCheck::unstamped;
    return digestOf(file, field, field.state) == field.digest ? FileCheck::intact
                                                              : FileCheck::damaged;
}

} // namespace

FileCheck checkStampedFile(const char* path) {
    MappedFile file;
    if (!mapFile(path, file)) return FileCheck::unreadable;
    return checkMappedFile(file);
}

Result stampFile(const char* path) {
    MappedFile file;
    if (Result mapped = mapFile(path, file); !mapped)
        return refusal("cannot be read", mapped.error);
    Field field{};
    if (!findField(file, field)) return refusal("has no stamp field, or more than one");
    // Both words are computed before either is written into the file.
    unsigned char words[digestLength + 8];
    std::uint64_t digest = digestOf(file, field, stampedMagic);
    for (std::size_t i = 0; i < 8; ++i) {
        words[i] = static_cast<unsigned char>(digest >> (8 * i));
        words[digestLength + i] = static_cast<unsigned char>(stampedMagic >> (8 * i));
    }
    unmapFile(file);
    Result written = writeFileAt(path, field.at + markerLength, words, sizeof words);
    return written ? succeeded : refusal("cannot be written", written.error);
}

bool programFileIsIntact() {
    std::uint64_t state = 0;
    for (std::size_t i = 0; i < 8; ++i)
        state |= static_cast<std::uint64_t>(tabuloseStampField[markerLength + digestLength + i])
                 << (8 * i);
    if (state == 0) return true; // built without the stamp
    // The loaded data says stamped: the last field of the file must be stamped and hold
    // its digest. A file that cannot be read is no reason to stop.
    MappedFile file;
    if (!mapOwnFile(file)) return true;
    // The mapping stays, as unmapping costs more at start-up than keeping a file that
    // is in memory anyway.
    Field field{};
    bool intact = findLastField(file, field) && field.state == stampedMagic &&
                  digestOf(file, field, field.state) == field.digest;
    keepMapping(file);
    return intact;
}
