// A program file as the self-check and the stamp tool see it: mapped whole for
// reading, and written at one place. Each system provides these; only the
// self-check's own files use them.
#pragma once

#include "base/result.hpp"

#include <cstddef>

struct MappedFile;
// Lets the mapping go, if there is one.
void unmapFile(MappedFile& file);

// A file mapped whole for reading, which lets its mapping go when it goes.
struct MappedFile {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    void* system = nullptr; // what the system needs to let the mapping go

    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { unmapFile(*this); }
};

// The whole file at path; a file that is empty or no regular file is refused.
Result mapFile(const char* path, MappedFile& file);
// Writes count bytes at offset into the file at path.
Result writeFileAt(const char* path, std::size_t offset, const unsigned char* bytes,
                   std::size_t count);
