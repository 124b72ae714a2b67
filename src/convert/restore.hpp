// Putting back a file whose last name went while another program still wrote to it:
// the data is then only in a descriptor, and goes back as a copy.
#pragma once

#include "convert/files.hpp"

// A copy of all that `from` holds now (`now`, as the system last said), with its mode,
// owner where the run may set it, every extended attribute it can keep and its times,
// made aside in the name's folder and open as fd, ready to be given a name. On a failure
// nothing of it is left and fd is -1.
Result copyAside(const OpenedName& name, int from, const FileIdentity& now, Aside& aside, int& fd);
