// A program file as the self-check and the stamp tool see it: mapped whole for
// reading, and written at one place. Each system provides these; only the
// self-check's own files use them.
#pragma once

#include <cstddef>

struct MappedFile {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    void* system = nullptr; // what the system needs to let the mapping go
};

// The whole file at path, or false when it cannot be opened or mapped.
bool mapFile(const char* path, MappedFile& file);
// The running program's own file.
bool mapOwnFile(MappedFile& file);
void unmapFile(MappedFile& file);
// Writes count bytes at offset into the file at path; false when it cannot.
bool writeFileAt(const char* path, std::size_t offset, const unsigned char* bytes,
                 std::size_t count);
