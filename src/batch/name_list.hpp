// --files0-from: the names to convert, read from a file or standard input, each ended
// by a NUL byte (the last one may end with the list).
#pragma once

#include "base/result.hpp"

#include <cstdint>
#include <string>
#include <vector>

struct NameList {
    std::string bytes;              // the names as read, each ended by a NUL
    std::vector<const char*> names; // into bytes, in their order
    std::uint64_t emptyNames = 0;   // two NUL bytes in a row, or one at the start
};

// Reads the list at path ("-": standard input); a failure says why.
Result readNameList(const char* path, NameList& list);
