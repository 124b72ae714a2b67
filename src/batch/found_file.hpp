// What converting a found file takes from the system beside the streams: opening it
// where the walk found it, and copying its start.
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

// The file's first count bytes as they are, into the output.
Result copyFromStart(InputStream& input, OutputStream& output, std::uint64_t count);
