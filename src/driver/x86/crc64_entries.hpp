// The digest's ways of the x86 units, each described by its own unit with the
// instruction sets that unit was compiled for; crc64_list.cpp puts them in order.
#pragma once

#include "driver/crc64_fast.hpp"

extern const FastCrc64 crc64Clmul128; // crc64_clmul.cpp for PCLMULQDQ, 16-byte vectors
extern const FastCrc64 crc64Clmul512; // crc64_clmul.cpp for VPCLMULQDQ, 64-byte vectors
