// The self-check: the digest of the parts of the program that the system loads and
// runs (program_parts.hpp), kept in the stamp field. The field is written data,
// which the digest leaves out where the format lets it and blanks elsewhere. The
// stamp tool finds it in a file by its marker, which exists only once there, in the
// field itself; the running program reads its own.
#include "driver/selfcheck.hpp"

#include "driver/crc64.hpp"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t markerLength = 16;
constexpr std::size_t stampLength = 16; // the digest, then the state
constexpr std::size_t fieldLength = markerLength + stampLength;
constexpr std::uint64_t stampedMagic = 0x5354414D50454421ULL; // "STAMPED!"

} // namespace

// Written into the file after linking; volatile so that the compiler keeps it whole.
// marker | digest | state: 0 unstamped, stampedMagic stamped.
extern "C" {
[[gnu::used]] volatile unsigned char tabuloseStampField[fieldLength] = {
    'T', 'a', 'b', 'u', 'l', 'o', 's', 'e', 0x01, 0x9C, 0x5E, 0x77, 0xA3, 0x42, 0x5A, 0xC3};
}

namespace {

template <typename Byte> std::uint64_t readWord(Byte* at) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
        word |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return word;
}

std::uintptr_t address(const unsigned char* at) {
    return reinterpret_cast<std::uintptr_t>(at);
}

} // namespace

std::uint64_t digestOfParts(const ProgramParts& parts, const FastCrc64* way) {
    static constexpr unsigned char zeros[64] = {};
    Crc64Stream stream;
    startCrc64(stream, way);
    for (std::size_t p = 0; p < parts.partCount; ++p) {
        const ByteRange part = parts.parts[p];
        const std::uintptr_t end = address(part.bytes) + part.size;
        std::uintptr_t at = address(part.bytes);
        while (at < end) {
            // The next blank in what is left of the part, if there is one.
            std::uintptr_t blankFrom = end;
            std::uintptr_t blankTo = end;
            for (std::size_t b = 0; b < parts.blankCount; ++b) {
                std::uintptr_t from = address(parts.blanks[b].bytes);
                std::uintptr_t to = from + parts.blanks[b].size;
                if (to <= at || from >= end) continue;
                if (from < at) from = at;
                if (from < blankFrom) {
                    blankFrom = from;
                    blankTo = to < end ? to : end;
                }
            }
            addToCrc64(stream, part.bytes + (at - address(part.bytes)), blankFrom - at);
            for (std::uintptr_t zero = blankFrom; zero < blankTo; zero += sizeof zeros)
                addToCrc64(stream, zeros,
                           blankTo - zero < sizeof zeros ? blankTo - zero : sizeof zeros);
            at = blankTo;
        }
    }
    return crc64Of(stream);
}

namespace {

std::uint64_t digestOf(const ProgramParts& parts) {
    return digestOfParts(parts, usableFastCrc64());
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

// Finds the file's one field; false when there is none or more than one. The search
// looks for the marker's rarest byte, which seldom occurs elsewhere in a program.
bool findField(const MappedFile& file, std::size_t& field) {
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
        field = start;
    }
    return count == 1;
}

// A program file's parts with its stamp blank, and where its stamp is.
struct StampedFile {
    ProgramParts parts;
    std::size_t stampAt = 0;
};

// Finds the stamp in the mapped file and leaves it blank among the file's parts.
Result findStamp(StampedFile& file) {
    const MappedFile& mapped = file.parts.file;
    if (Result parts = programFileParts(mapped, file.parts); !parts) return parts;
    std::size_t field = 0;
    if (!findField(mapped, field)) return refusal("has no stamp field, or more than one");
    file.stampAt = field + markerLength;
    if (!addBlank(file.parts, mapped.bytes + file.stampAt, stampLength))
        return refusal("has too many blanks");
    return succeeded;
}

} // namespace

FileCheck checkStampedFile(const char* path) {
    StampedFile file;
    if (!mapFile(path, file.parts.file)) return FileCheck::unreadable;
    if (!findStamp(file)) return FileCheck::damaged;
    const unsigned char* stamp = file.parts.file.bytes + file.stampAt;
    const std::uint64_t state = readWord(stamp + 8);
    if (state == 0) return FileCheck::unstamped;
    if (state != stampedMagic) return FileCheck::damaged;
    return digestOf(file.parts) == readWord(stamp) ? FileCheck::intact : FileCheck::damaged;
}

Result stampFile(const char* path) {
    StampedFile file;
    if (Result read = mapFile(path, file.parts.file); !read)
        return refusal("cannot be read", read.error);
    if (Result found = findStamp(file); !found) return found;
    // Both words are computed before either is written into the file.
    unsigned char words[stampLength];
    const std::uint64_t digest = digestOf(file.parts);
    for (std::size_t i = 0; i < 8; ++i) {
        words[i] = static_cast<unsigned char>(digest >> (8 * i));
        words[8 + i] = static_cast<unsigned char>(stampedMagic >> (8 * i));
    }
    unmapFile(file.parts.file);
    Result written = writeFileAt(path, file.stampAt, words, sizeof words);
    return written ? succeeded : refusal("cannot be written", written.error);
}

bool programIsIntact() {
    const volatile unsigned char* stamp = tabuloseStampField + markerLength;
    if (readWord(stamp + 8) == 0) return true; // built without the stamp
    ProgramParts parts;
    Result found = runningProgramParts(parts, stamp, stampLength);
    // A file the check cannot read is no reason to stop; a malformed program is.
    if (!found) return found.bySystemAlone();
    return readWord(stamp + 8) == stampedMagic && digestOf(parts) == readWord(stamp);
}
