// The one setting of the read size, for the tests and the fuzzers.
#include "convert/read_size.hpp"

#include "convert/streams.hpp"

namespace {

// Only ever set before a conversion starts, so the batch's threads just read it.
std::size_t chosen = 0;

} // namespace

void setReadSize(std::size_t size) {
    chosen = size;
}

std::size_t readSize() {
    return chosen != 0 && chosen < defaultBlockSize ? chosen : defaultBlockSize;
}
