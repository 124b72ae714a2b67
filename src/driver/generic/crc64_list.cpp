// Processors without code of their own in this build: the digest by tables alone.
#include "driver/crc64_fast.hpp"

std::span<const FastCrc64* const> builtFastCrc64s() {
    return {};
}
