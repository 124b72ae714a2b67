// The swap that puts a complete copy over the file found, and what undoes it when that
// file was written to meanwhile. Only placement.cpp uses this.
#pragma once

#include "convert/placement.hpp"

// Swaps the copy in for the file found at the start, and takes that file out, unless it
// changed while it was converted: then it stays, or goes back, under its name, with its
// late write.
Result swapIn(Placement& placement, int fd, std::uint64_t written);
