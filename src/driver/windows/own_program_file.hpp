// The running program's own file on Windows, mapped for reading: the self-check reads
// its parts there.
#pragma once

#include "driver/program_file.hpp"

Result mapOwnFile(MappedFile& file);
