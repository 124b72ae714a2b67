// What converting a found file takes from the system beside the streams: opening it
// where the walk found it, the holes of a sparse file, and copying its start.
#pragma once

#include "base/result.hpp"
#include "convert/streams.hpp"

#include <cstdint>

// Opens leaf in folderFd (held by the caller, which closes it) for reading: never
// through a link (ELOOP), never waiting on a FIFO put there meanwhile. Where the system
// opens files by their path, folderFd is -1 and leaf is that path.
Result openFound(InputStream& input, int folderFd, const char* leaf);
// Read to its end and checked, just before it is replaced: closed where the system
// minds an open file being replaced (Windows), kept open elsewhere.
void closeBeforeReplacing(InputStream& input);

// Where the file's data from the reading position on ends: at its next hole, or at
// size where it has none or the system cannot tell. The reading stays where it is.
Result findHole(const InputStream& input, std::uint64_t size, std::uint64_t& hole);
// Moves the reading past the hole at its position, to the next data or to size.
Result passHole(InputStream& input, std::uint64_t size, std::uint64_t& dataAt);
// length NUL bytes in the output, as a hole where the system keeps one.
Result leaveHole(OutputStream& output, std::uint64_t length);
// The file's first count bytes as they are, holes kept, into the output.
Result copyFromStart(InputStream& input, OutputStream& output, std::uint64_t count);
