// Standard error, written to directly: the reporter's way there (report.hpp), which
// the lines of a fatal end take too, since they must wait for nothing.
#pragma once

#include <cstddef>

// Writes bytes to standard error as they are; async-signal-safe, and safe on the thread
// of a Windows control handler.
void writeToStandardError(const char* bytes, std::size_t count);
