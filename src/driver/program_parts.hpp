// What the self-check digests of a program: the parts that the system loads and runs,
// as its format lays them out (ELF on POSIX, PE on Windows), with what tools that do
// not change what runs may change left blank. Each system finds them, in the running
// program and in a program file; only the self-check's own files use them.
#pragma once

#include "base/result.hpp"
#include "driver/program_file.hpp"

#include <cstddef>

struct ByteRange {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

struct ProgramParts {
    static constexpr std::size_t maxParts = 96; // a PE file's most sections
    static constexpr std::size_t maxBlanks = 4;
    ByteRange parts[maxParts];
    std::size_t partCount = 0;
    // Taken as zeros wherever a part holds them.
    ByteRange blanks[maxBlanks];
    std::size_t blankCount = 0;
    // The file the parts are in, where they are read from a file.
    MappedFile file;
};

// False when there is no more room, which a well-formed program never needs.
inline bool addPart(ProgramParts& parts, const unsigned char* bytes, std::size_t size) {
    if (parts.partCount == ProgramParts::maxParts) return false;
    parts.parts[parts.partCount++] = {bytes, size};
    return true;
}
inline bool addBlank(ProgramParts& parts, const unsigned char* bytes, std::size_t size) {
    if (parts.blankCount == ProgramParts::maxBlanks) return false;
    parts.blanks[parts.blankCount++] = {bytes, size};
    return true;
}

// The running program's parts, with its stamp field (of size bytes at field, as
// loaded) blank wherever they hold it. A refusal says the program is malformed; a
// system failure, that it could not be read.
Result runningProgramParts(ProgramParts& parts, const volatile unsigned char* field,
                           std::size_t size);
// The parts of a program file mapped for reading, which must stay mapped while they
// are used; a refusal when the file is no program of this system's format.
Result programFileParts(const MappedFile& file, ProgramParts& parts);
