// The system's errors as the errno values that the messages are made of, for every
// room's Windows files.
#pragma once

#include "base/result.hpp"

#include <cerrno>
#include <windows.h>

// A reason that no errno value says (a file in use by another process, an invalid
// name, a link that cannot be resolved, and the like) is kept as the system's own code
// past every errno value, so that the message is the system's own words for it.
inline constexpr int keptSystemCode = 0x10000;

// The system's error as the errno value whose text says the same, or kept as it is.
inline int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return EPIPE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
        return ENOSYS; // the file system cannot do that
    default:
        return error != 0 && error < keptSystemCode ? keptSystemCode + static_cast<int>(error)
                                                    : EIO;
    }
}

// The last call's failure, as a result.
inline Result lastFailure() {
    return systemFailure(errnoOf(GetLastError()));
}
