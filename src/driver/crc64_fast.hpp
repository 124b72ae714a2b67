// The digest's faster way where the processor family has one (the carry-less multiply
// on x86), with the instruction sets its unit was compiled for.
#pragma once

#include "base/processor.hpp"

#include <cstddef>
#include <cstdint>

struct FastCrc64 {
    ProcessorFeatures needs;
    // The register as the tables take it on, like crc64RawByTable.
    std::uint64_t (*raw)(std::uint64_t crc, const unsigned char* bytes, std::size_t count);
};

// Null where this build has none.
const FastCrc64* fastCrc64();
