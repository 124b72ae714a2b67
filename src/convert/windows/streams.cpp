// File streams on Windows handles, opened by their UTF-16 names, in binary always;
// each handle is also a C runtime descriptor, which is what the streams keep. Every
// failure is kept as the errno value that says the same; after a write error nothing
// more is written.
#include "convert/streams.hpp"
#include "convert/windows/system.hpp"

#include <fcntl.h>
#include <io.h>

namespace {

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int descriptorOf(HANDLE handle, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) CloseHandle(handle);
    return fd;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

bool openInput(InputStream& input, const char* path) {
    input.error = 0;
    input.position = 0;
    input.fd = -1;
    input.name = {-1, path, path, false, false};
    wchar_t wide[1024];
    if (!wideName(path, wide)) {
        errno = ENAMETOOLONG;
        return false;
    }
    HANDLE handle = CreateFileW(wide, GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return false;
    }
    input.opened = identityOf(handle);
    input.fd = descriptorOf(handle, _O_RDONLY);
    return input.fd >= 0;
}

OutputOpening openOutput(OutputStream& output, const char* path, const InputStream& input) {
    output.error = 0;
    output.used = 0;
    output.synced = false;
    output.written = 0;
    output.fd = -1;
    output.name = {-1, path, path, false, false};
    wchar_t wide[1024];
    if (!wideName(path, wide)) {
        errno = ENAMETOOLONG;
        return OutputOpening::failed;
    }
    // Shared for deleting, so that an unfinished copy can be removed while it is open.
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(wide, GENERIC_WRITE, share, nullptr, CREATE_NEW, 0, nullptr);
    bool created = handle != INVALID_HANDLE_VALUE;
    // Opened without truncation, so that the input is never emptied by mistake.
    if (!created && GetLastError() == ERROR_FILE_EXISTS)
        handle = CreateFileW(wide, GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(GetLastError());
        return OutputOpening::failed;
    }
    output.opened = identityOf(handle);
    if (!created && (!output.opened.known || !input.opened.known)) {
        CloseHandle(handle);
        errno = output.opened.known ? input.opened.error : output.opened.error;
        return OutputOpening::cannotTell;
    }
    if (!created && sameFile(output.opened, input.opened)) {
        CloseHandle(handle);
        return OutputOpening::sameAsInput;
    }
    bool regular = isRegularFile(output.opened);
    if (regular && output.opened.size > 0 && !SetEndOfFile(handle)) {
        errno = errnoOf(GetLastError());
        CloseHandle(handle);
        return OutputOpening::failed;
    }
    output.fd = descriptorOf(handle, _O_WRONLY);
    if (output.fd < 0) return OutputOpening::failed;
    output.removable = regular ? 1 : 0;
    return OutputOpening::opened;
}

std::size_t readBlock(InputStream& input) {
    if (input.fd < 0 || input.error != 0) return 0;
    std::size_t size = input.blockSize;
    if (size == 0 || size > sizeof input.buffer) size = sizeof input.buffer;
    DWORD got = 0;
    if (ReadFile(handleOf(input.fd), input.buffer, static_cast<DWORD>(size), &got, nullptr))
        return got;
    DWORD error = GetLastError();
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) input.error = errnoOf(error);
    return 0; // the writing end of a pipe closed: the end of the input
}

void flushOutput(OutputStream& output) {
    const unsigned char* bytes = output.buffer;
    std::size_t left = output.used;
    output.used = 0;
    while (left > 0 && output.error == 0) {
        DWORD done = 0;
        if (!WriteFile(handleOf(output.fd), bytes, static_cast<DWORD>(left), &done, nullptr)) {
            output.error = errnoOf(GetLastError());
        } else if (done == 0) {
            output.error = EIO;
        } else {
            bytes += done;
            left -= done;
            output.written += done;
        }
    }
}

void syncOutput(OutputStream& output) {
    flushOutput(output);
    // Only a regular file is a copy that can be put on a disk. Its folder entry is
    // the file system's journal's to keep: Windows has no call that syncs a folder.
    if (output.error != 0 || !isRegularFile(output.opened)) return;
    if (!FlushFileBuffers(handleOf(output.fd))) {
        output.error = errnoOf(GetLastError());
        return;
    }
    output.synced = true;
}

void closeInput(InputStream& input) {
    if (input.fd < 0) return;
    if (_close(input.fd) != 0 && input.error == 0) input.error = errno;
    input.fd = -1;
}

void closeOutput(OutputStream& output) {
    if (output.fd < 0) return;
    flushOutput(output);
    if (_close(output.fd) != 0 && output.error == 0) output.error = errno;
    output.fd = -1;
}
