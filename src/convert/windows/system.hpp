// What the Windows files share: names in UTF-16 for the system, its errors as the
// errno values the messages are made of, and what a handle says about its file. Used
// by the Windows files of the conversion and of the driver.
#pragma once

#include "convert/streams.hpp"

#include <cerrno>
#include <windows.h>

// The UTF-8 name in wide characters; false when it does not fit or is no UTF-8.
inline bool wideName(const char* name, wchar_t (&wide)[1024]) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, 1024) > 0;
}

// The system's error as the errno value whose text says the same.
inline int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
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
    default:
        return EIO;
    }
}

// The file behind a handle: its volume and index stand for device and inode.
inline FileIdentity identityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(handle, &about)) {
        // A device or a pipe has no such information, and is no regular file.
        DWORD type = GetFileType(handle);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE)
            return {true, 0, false, 0, reinterpret_cast<std::uintptr_t>(handle)};
        return {false, errnoOf(GetLastError())};
    }
    ULARGE_INTEGER written{};
    written.LowPart = about.ftLastWriteTime.dwLowDateTime;
    written.HighPart = about.ftLastWriteTime.dwHighDateTime;
    bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                   (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    return {true,
            0,
            regular,
            about.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow,
            static_cast<unsigned>(about.dwFileAttributes),
            static_cast<std::int64_t>((static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) |
                                      about.nFileSizeLow),
            static_cast<std::int64_t>(written.QuadPart / 10000000),
            static_cast<long>(written.QuadPart % 10000000) * 100};
}

inline bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}
