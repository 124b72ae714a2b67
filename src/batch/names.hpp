// The names of the files between the walk and their report, in one ring of bytes:
// each takes what it needs rather than room for the longest, and they are given back
// in the order they were taken, as the files are reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct NameRing {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    // Positions count every byte ever taken; a position's place is it modulo the size.
    std::uint64_t start = 0; // the first byte still in use
    std::uint64_t end = 0;   // past the last
};

// A ring that holds at least one entry of `longest` bytes, and about `usual` more.
void sizeNames(NameRing& ring, std::size_t longest, std::size_t usual);
// Room for length bytes in one piece, and where they end; null while the ring is too
// full, until entries are given back.
char* takeNames(NameRing& ring, std::size_t length, std::uint64_t& endsAt);
// Gives back every entry that ends at or before upTo.
void giveBackNames(NameRing& ring, std::uint64_t upTo);
