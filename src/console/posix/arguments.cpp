// The arguments on POSIX: bytes, as the system hands them over.
#include "console/arguments.hpp"

char** programArguments(int, char** argumentList) {
    return argumentList;
}
