// Processors without code of their own in this build: the digest by tables alone.
#include "driver/crc64_fast.hpp"

const FastCrc64* fastCrc64() {
    return nullptr;
}
