// Standard error, written to directly: for the lines that must not wait for anything,
// such as those of a fatal end.
#pragma once

#include <cstddef>

// Writes bytes to standard error as they are; async-signal-safe, and safe on the thread
// of a Windows control handler.
void writeToStandardError(const char* bytes, std::size_t count);
