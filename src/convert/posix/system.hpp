// What the POSIX files of the conversion share: a call's outcome as a result, and the
// errors by which a file system says that it cannot do what was asked.
#pragma once

#include "base/result.hpp"

#include <cerrno>

inline Result outcome(int result) {
    return result == 0 ? succeeded : systemFailure(errno);
}

inline bool isUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
