// What the conversion's Windows files share: names within a folder in UTF-16, what a
// handle says about its file, and files opened by name as C runtime descriptors.
#pragma once

#include "base/windows/errors.hpp"
#include "base/windows/unique_handle.hpp"
#include "base/windows/wide_names.hpp"
#include "convert/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <utility>
#include <windows.h>

// What the system cannot do comes as ENOSYS from errnoOf: the rules' "unsupported".
static_assert(unsupported == ENOSYS);

inline FileTime fileTimeOf(std::uint64_t ticks) {
    return {static_cast<std::int64_t>(ticks / 10000000), static_cast<long>(ticks % 10000000) * 100};
}

// The file behind a handle: its volume and index stand for device and inode.
inline FileIdentity identityOf(HANDLE handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(handle, &about)) {
        // A device or a pipe has no such information, and is no regular file.
        DWORD type = GetFileType(handle);
        if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
            identity.error = errnoOf(GetLastError());
            return identity;
        }
        identity.known = true;
        identity.kind = type == FILE_TYPE_CHAR ? FileKind::device : FileKind::other;
        identity.inode = reinterpret_cast<std::uintptr_t>(handle);
        return identity;
    }
    auto ticks = [](FILETIME time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    identity.known = true;
    DWORD attributes = about.dwFileAttributes;
    identity.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::link
                    : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileKind::folder
                    : GetFileType(handle) == FILE_TYPE_DISK          ? FileKind::regular
                                                                     : FileKind::other;
    identity.device = about.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    identity.links = about.nNumberOfLinks;
    identity.mode = attributes;
    identity.size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow);
    identity.accessed = fileTimeOf(ticks(about.ftLastAccessTime));
    identity.modified = fileTimeOf(ticks(about.ftLastWriteTime));
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        identity.changed = fileTimeOf(static_cast<std::uint64_t>(basic.ChangeTime.QuadPart));
    return identity;
}

inline constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The output is shared for deleting, so that a copy can be renamed while it is open.
inline constexpr DWORD shareOutput = FILE_SHARE_READ | FILE_SHARE_DELETE;

inline HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The name of leaf in the name's folder, in wide characters.
inline bool wideNameIn(const OpenedName& name, const char* leaf, wchar_t (&wide)[1024]) {
    char whole[1024];
    std::size_t leafLength = std::strlen(leaf);
    if (name.folderLength + leafLength >= sizeof whole) return false;
    std::memcpy(whole, name.path, name.folderLength);
    std::memcpy(whole + name.folderLength, leaf, leafLength + 1);
    return wideName(whole, wide);
}

// The handle as a C runtime descriptor, which the streams keep.
inline Result descriptorOf(UniqueHandle handle, int flags, int& fd) {
    if (!handle) return lastFailure();
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), flags | _O_BINARY);
    if (fd < 0) return systemFailure(EMFILE);
    handle.release(); // the descriptor owns it now
    return succeeded;
}

inline Result openFile(const OpenedName& name, const char* leaf, DWORD access, DWORD share,
                       DWORD disposition, DWORD flags, int descriptorFlags, int& fd) {
    fd = -1;
    wchar_t wide[1024];
    if (!wideNameIn(name, leaf, wide)) return systemFailure(ENAMETOOLONG);
    UniqueHandle handle(CreateFileW(wide, access, share, nullptr, disposition, flags, nullptr));
    // A folder is refused as access denied, which would say nothing of what is wrong.
    if (!handle && GetLastError() == ERROR_ACCESS_DENIED) {
        DWORD attributes = GetFileAttributesW(wide);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return systemFailure(EISDIR);
        SetLastError(ERROR_ACCESS_DENIED);
    }
    return descriptorOf(std::move(handle), descriptorFlags, fd);
}

// Marks the file to go when its last handle is closed, or takes the mark back.
inline Result setDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleted ? TRUE : FALSE)};
    if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
        return lastFailure();
    return succeeded;
}
