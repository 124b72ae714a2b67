// The program's guard against a damaged or modified executable: a digest of the
// file, stored in a marked field of the file itself when it is built or installed.
#pragma once

#include "base/result.hpp"

#include <cstddef>
#include <cstdint>

// CRC-64/XZ (ECMA-182 polynomial, reflected); pass 0 to start. With the processor's
// carry-less multiply where it has one, else by tables.
std::uint64_t crc64(std::uint64_t crc, const unsigned char* bytes, std::size_t count);
// The register as the tables take it on, without the inversions at the start and end.
std::uint64_t crc64RawByTable(std::uint64_t crc, const unsigned char* bytes, std::size_t count);

enum class FileCheck { intact, unstamped, damaged, unreadable };

// Checks a file against the digest stored in its field: computed over the whole file
// with the digest itself left blank.
FileCheck checkStampedFile(const char* path);

// Stores the digest in the file's field; the file must hold exactly one field.
Result stampFile(const char* path);

// The check at start-up: on damage one line on standard error and status 1. A program
// file that cannot be found or read is no reason to stop.
bool programFileIsIntact();
