// What the streams take from the system they run on, beside the calls for files:
// room set aside for a large output. Only the streams' own files use this.
#pragma once

#include "convert/streams.hpp"

// Sets room aside on the disk for as much as the input holds, where that pays.
void setAsideRoom(OutputStream& output, const InputStream& input);
// Gives back what was set aside and not used.
void giveBackRoom(OutputStream& output);
