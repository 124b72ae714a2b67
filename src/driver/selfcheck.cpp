// The self-check. The field is found in the file by its marker, which exists only
// once, in the field itself: the code searches with the bytes of the loaded field.
#include "driver/selfcheck.hpp"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr std::array<std::array<std::uint64_t, 256>, 8> crcTables = [] {
    std::array<std::array<std::uint64_t, 256>, 8> tables{};
    for (std::uint64_t byte = 0; byte < 256; ++byte) {
        std::uint64_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? polynomial : 0);
        tables[0][byte] = crc;
    }
    for (std::size_t table = 1; table < 8; ++table)
        for (std::size_t byte = 0; byte < 256; ++byte)
            tables[table][byte] =
                (tables[table - 1][byte] >> 8) ^ tables[0][tables[table - 1][byte] & 0xFF];
    return tables;
}();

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

// One file's content, read through a fixed buffer.
unsigned char chunk[64 * 1024];

// Offsets of the marker in the file (at most two are looked for), or -1 on a read error.
int findMarker(int fd, const Marker& marker, off_t found[2]) {
    int count = 0;
    off_t base = 0;
    std::size_t kept = 0; // the tail of the previous chunk, for a marker across chunks
    for (;;) {
        ssize_t got =
            ::pread(fd, chunk + kept, sizeof chunk - kept, base + static_cast<off_t>(kept));
        if (got < 0) return -1;
        std::size_t filled = kept + static_cast<std::size_t>(got);
        for (std::size_t at = 0; at + markerLength <= filled; ++at) {
            const void* next =
                std::memchr(chunk + at, marker.bytes[0], filled - markerLength + 1 - at);
            if (next == nullptr) break;
            at = static_cast<std::size_t>(static_cast<const unsigned char*>(next) - chunk);
            if (std::memcmp(chunk + at, marker.bytes, markerLength) == 0) {
                if (count < 2) found[count] = base + static_cast<off_t>(at);
                ++count;
            }
        }
        if (got == 0) return count;
        kept = filled < markerLength - 1 ? filled : markerLength - 1;
        std::memmove(chunk, chunk + filled - kept, kept);
        base += static_cast<off_t>(filled - kept);
    }
}

// The digest of the file with its stored digest left blank.
bool digestOf(int fd, off_t digestAt, std::uint64_t& digest) {
    std::uint64_t crc = 0;
    off_t offset = 0;
    for (;;) {
        ssize_t got = ::pread(fd, chunk, sizeof chunk, offset);
        if (got < 0) return false;
        if (got == 0) break;
        off_t end = offset + got;
        for (off_t blank = digestAt; blank < digestAt + static_cast<off_t>(digestLength); ++blank)
            if (blank >= offset && blank < end) chunk[blank - offset] = 0;
        crc = crc64(crc, chunk, static_cast<std::size_t>(got));
        offset = end;
    }
    digest = crc;
    return true;
}

struct Field {
    off_t at;
    std::uint64_t digest;
    std::uint64_t state;
};

// Finds the file's one field; false when there is none or more than one.
bool readField(int fd, Field& field, bool& readError) {
    off_t found[2];
    int count = findMarker(fd, ownMarker(), found);
    readError = count < 0;
    if (count != 1) return false;
    unsigned char bytes[fieldLength];
    if (::pread(fd, bytes, fieldLength, found[0]) != static_cast<ssize_t>(fieldLength))
        return false;
    field = {found[0], readWord(bytes + markerLength),
             readWord(bytes + markerLength + digestLength)};
    return true;
}

} // namespace

std::uint64_t crc64(std::uint64_t crc, const unsigned char* bytes, std::size_t count) {
    crc = ~crc;
    while (count >= 8) {
        std::uint64_t word = crc ^ readWord(bytes);
        crc = crcTables[7][word & 0xFF] ^ crcTables[6][(word >> 8) & 0xFF] ^
              crcTables[5][(word >> 16) & 0xFF] ^ crcTables[4][(word >> 24) & 0xFF] ^
              crcTables[3][(word >> 32) & 0xFF] ^ crcTables[2][(word >> 40) & 0xFF] ^
              crcTables[1][(word >> 48) & 0xFF] ^ crcTables[0][word >> 56];
        bytes += 8;
        count -= 8;
    }
    while (count-- > 0)
        crc = crcTables[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

FileCheck checkStampedFile(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FileCheck::unreadable;
    Field field{};
    bool readError = false;
    FileCheck result = FileCheck::damaged;
    std::uint64_t digest = 0;
    if (!readField(fd, field, readError)) {
        if (readError) result = FileCheck::unreadable;
    } else if (field.state == 0) {
        result = FileCheck::unstamped;
    } else if (field.state != stampedMagic) {
        result = FileCheck::damaged;
    } else if (!digestOf(fd, field.at + static_cast<off_t>(markerLength), digest)) {
        result = FileCheck::unreadable;
    } else {
        result = digest == field.digest ? FileCheck::intact : FileCheck::damaged;
    }
    ::close(fd);
    return result;
}

bool stampFile(const char* path, const char*& problem) {
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        problem = "cannot be opened for writing";
        return false;
    }
    Field field{};
    bool readError = false;
    bool stamped = false;
    if (!readField(fd, field, readError)) {
        problem = readError ? "cannot be read" : "has no stamp field, or more than one";
    } else {
        unsigned char state[8];
        for (std::size_t i = 0; i < 8; ++i)
            state[i] = static_cast<unsigned char>(stampedMagic >> (8 * i));
        std::uint64_t digest = 0;
        off_t digestAt = field.at + static_cast<off_t>(markerLength);
        if (::pwrite(fd, state, 8, digestAt + static_cast<off_t>(digestLength)) != 8 ||
            !digestOf(fd, digestAt, digest)) {
            problem = "cannot be written";
        } else {
            unsigned char bytes[digestLength];
            for (std::size_t i = 0; i < digestLength; ++i)
                bytes[i] = static_cast<unsigned char>(digest >> (8 * i));
            stamped =
                ::pwrite(fd, bytes, digestLength, digestAt) == static_cast<ssize_t>(digestLength);
            if (!stamped) problem = "cannot be written";
        }
    }
    if (::close(fd) != 0 && stamped) {
        problem = "cannot be written";
        stamped = false;
    }
    return stamped;
}

bool programFileIsIntact() {
    std::uint64_t state = 0;
    for (std::size_t i = 0; i < 8; ++i)
        state |= static_cast<std::uint64_t>(tabuloseStampField[markerLength + digestLength + i])
                 << (8 * i);
    if (state == 0) return true; // built without the stamp
#if defined(__linux__)
    return checkStampedFile("/proc/self/exe") != FileCheck::damaged;
#else
    return true; // no reliable way to find the program's own file here
#endif
}
