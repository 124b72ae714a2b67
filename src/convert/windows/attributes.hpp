// What a copy keeps on Windows of the file it replaces beside its attributes and times:
// its security descriptor and its alternate data streams. Only settleAside uses this.
#pragma once

#include "convert/files.hpp"

#include <windows.h>

// Gives `to` the access list of `from`, inherited entries left to its folder as they
// were, and its owner and group where the run may set them.
Result keepSecurity(HANDLE from, HANDLE to, bool optional);
// Copies every alternate data stream of `from` onto `to`. With optional, a stream that
// cannot be kept is left out.
Result keepStreams(HANDLE from, HANDLE to, bool optional);
