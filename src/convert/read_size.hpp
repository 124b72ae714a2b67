// How much one read of the input asks for: the whole buffer. The tests and the fuzzers
// ask for less, to put the block ends where they want them.
#pragma once

#include <cstddef>

// 0, or more than the buffer holds, gives the whole buffer back.
void setReadSize(std::size_t size);
std::size_t readSize();
