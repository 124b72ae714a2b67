// Matching a name with a glob on POSIX: the system's own fnmatch.
#include "batch/walk.hpp"

#include <fnmatch.h>

bool nameMatches(const char* glob, const char* name) {
    return ::fnmatch(glob, name, 0) == 0;
}
