// The arguments on POSIX: bytes, as the system hands them over.
#include "console/arguments.hpp"

#include <cstring>

char** programArguments(int, char** argumentList) {
    return argumentList;
}

std::size_t argumentCharacters(const char* argument) {
    return std::strlen(argument);
}
