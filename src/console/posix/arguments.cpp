// The arguments on POSIX: bytes, as the system hands them over.
#include "console/arguments.hpp"

#include <cstring>

char** programArguments(int, char** argumentList) {
    return argumentList;
}

bool argumentQuoted(const char*) {
    return false; // the shell took the quotes, and expanded what they left
}

std::size_t argumentCharacters(const char* argument) {
    return std::strlen(argument);
}
