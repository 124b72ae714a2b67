// CRC-64/XZ (ECMA-182 polynomial, reflected), the self-check's digest: with the
// processor's fastest way where it has one, else by tables.
#pragma once

#include "driver/crc64_fast.hpp"

#include <cstddef>
#include <cstdint>

// For what reads the bytes digested: the self-check digests the program's image
// whole, with the guard bytes that AddressSanitizer puts between its constants.
#define CRC64_READS_WHOLE_IMAGE __attribute__((no_sanitize("address")))

// The digest of bytes in one piece; pass 0 to start, or a digest to go on from it.
std::uint64_t crc64(std::uint64_t crc, const unsigned char* bytes, std::size_t count);
// The register as the tables take it on, without the inversions at the start and end.
std::uint64_t crc64RawByTable(std::uint64_t crc, const unsigned char* bytes, std::size_t count);

// A digest taken over many pieces, its way chosen once: the processor's fastest, or
// tables made once for it.
struct Crc64Stream {
    std::uint64_t crc = ~std::uint64_t{0};
    const FastCrc64* fast = nullptr;
    std::uint64_t tables[8][256]; // only where there is no faster way
};

void startCrc64(Crc64Stream& stream);
// By the way given (null: the tables), which this processor must run.
void startCrc64(Crc64Stream& stream, const FastCrc64* way);
void addToCrc64(Crc64Stream& stream, const unsigned char* bytes, std::size_t count);
std::uint64_t crc64Of(const Crc64Stream& stream);
