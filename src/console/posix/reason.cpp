// The reason's words on POSIX: the C library's own.
#include "console/reason.hpp"

#include <cstring>

const char* systemReason(int error) {
    return std::strerror(error);
}
