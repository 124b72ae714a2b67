// The program's guard against a damaged or modified program: a digest of what the
// system loads and runs of it, kept in the program's stamp field, which the build
// writes once the program is linked.
#pragma once

#include "base/result.hpp"
#include "driver/crc64_fast.hpp"
#include "driver/program_parts.hpp"

#include <cstdint>

enum class FileCheck { intact, unstamped, damaged, unreadable };

// Checks a program file against the digest in its stamp field.
FileCheck checkStampedFile(const char* path);

// Stores the digest in the file's stamp field; the file must hold exactly one field.
Result stampFile(const char* path);

// The check at start-up, of the running program as the system loaded it: false when
// it is damaged. An unstamped program, or one that the check cannot read where it
// reads the file, is no reason to stop.
bool programIsIntact();

// The digest of a program's parts, every blank in them taken as zeros, by the way
// given (null: the tables), which this processor must run.
std::uint64_t digestOfParts(const ProgramParts& parts, const FastCrc64* way);
