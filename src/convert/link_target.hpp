// Where an output named through a symbolic link is written: the file the links lead
// to, in its own folder. Only placement.cpp uses this.
#pragma once

#include "convert/placement.hpp"

// The path that the symbolic link under the name leads to, through every link after
// it, becomes the name: a relative one is taken from the folder of its link. Only where
// it ends at the very file, or the free name, that the system finds through the link
// (never for a link of /proc that names no path).
Result followLinks(Placement& placement);
