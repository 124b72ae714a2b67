// The ring of names: an entry never wraps round the end, so that it is one string.
#include "batch/names.hpp"

#include <memory>

void sizeNames(NameRing& ring, std::size_t longest, std::size_t usual) {
    // Twice the longest: one always fits whole, wherever the last one ended.
    // Left as the system gives it: pages are touched only as names reach them.
    ring.size = 2 * longest + usual;
    ring.bytes = std::make_unique_for_overwrite<char[]>(ring.size);
    ring.start = 0;
    ring.end = 0;
}

char* takeNames(NameRing& ring, std::size_t length, std::uint64_t& endsAt) {
    const std::uint64_t size = ring.size;
    if (ring.start == ring.end) {
        // Empty: start again at the beginning.
        ring.start = ring.end = (ring.end + size - 1) / size * size;
    }
    std::uint64_t at = ring.end;
    // Not enough room before the end: the rest of it is left unused this time round.
    if (at % size + length > size) at += size - at % size;
    if (at + length - ring.start > size) return nullptr;
    ring.end = at + length;
    endsAt = ring.end;
    return ring.bytes.get() + at % size;
}

void giveBackNames(NameRing& ring, std::uint64_t upTo) {
    if (upTo > ring.start) ring.start = upTo < ring.end ? upTo : ring.end;
}
