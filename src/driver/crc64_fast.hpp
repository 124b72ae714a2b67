// The digest's faster ways where the processor family has them (the carry-less
// multiply on x86), each with the instruction sets its unit was compiled for.
#pragma once

#include "base/processor.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

struct FastCrc64 {
    ProcessorFeatures needs;
    // The register as the tables take it on, like crc64RawByTable.
    std::uint64_t (*raw)(std::uint64_t crc, const unsigned char* bytes, std::size_t count);
    const char* name;
};

// This build's faster ways, fastest first; none where the family has none.
std::span<const FastCrc64* const> builtFastCrc64s();
// The first of them that this processor runs, or null.
const FastCrc64* usableFastCrc64();
