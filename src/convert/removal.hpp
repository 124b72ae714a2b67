// Deleting the input once its copy is complete: only the very file that was read, and
// only when its copy is whole, under its name and on the disk.
#pragma once

#include "base/result.hpp"
#include "convert/streams.hpp"

// The input goes when its name still leads to the regular file that was read, unchanged
// in size, modification and change time, and the output holds exactly the bytes
// written, under its name, in a folder its path still leads to, on the disk with its
// name. It goes by a checked rename: to a hidden name in its folder, checked there to
// be the file read, then removed; otherwise it is renamed back, never over a file that
// took its name meanwhile. Succeeds once it is gone, also when someone else removed
// it; otherwise it is kept, and the refusal says why. Where it could not go back under
// its name, input.keptAs is the hidden name it is kept under, which the refusal's text
// ends with once it is added.
Result deleteInput(InputStream& input, const OutputStream& output);
