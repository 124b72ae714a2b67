// The digest's ways on x86, fastest first: each is taken by the first processor that
// has every instruction set its unit was compiled for.
#include "driver/x86/crc64_entries.hpp"

namespace {

const FastCrc64* const ways[] = {&crc64Clmul512, &crc64Clmul128};

} // namespace

std::span<const FastCrc64* const> builtFastCrc64s() {
    return ways;
}
