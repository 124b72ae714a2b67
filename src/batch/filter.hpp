// "-" as a path: standard input converted to standard output, as a filter is.
#pragma once

#include "batch/convert_file.hpp"
#include "batch/settings.hpp"

#include <atomic>

// Converts all of standard input, whatever bytes it holds, to standard output, by the
// run's -D and --leading; with --check only searches it. Converted: it changed.
FileResult filterStandardInput(const BatchSettings& settings, const std::atomic<bool>& stop);
