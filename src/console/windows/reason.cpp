// The reason's words on Windows: the system's own message in the user's language for a
// reason that no errno value says, and for a folder where a file was wanted; the C
// runtime's words for the rest.
#include "console/reason.hpp"

#include "base/windows/errors.hpp"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace {

constexpr DWORD directoryNotSupported = 336; // ERROR_DIRECTORY_NOT_SUPPORTED, unnamed in MinGW

} // namespace

const char* systemReason(int error) {
    DWORD code = error >= keptSystemCode ? static_cast<DWORD>(error - keptSystemCode)
                 : error == EISDIR       ? directoryNotSupported
                                         : 0;
    if (code == 0) return std::strerror(error);
    thread_local char text[1024];
    wchar_t wide[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, wide, 256, nullptr);
    // One line, as every reason is: without the line break and the full stop.
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
                          wide[length - 1] == L' ' || wide[length - 1] == L'.'))
        --length;
    if (length == 0) {
        if (error == EISDIR) return "It is a folder";
        std::snprintf(text, sizeof text, "System error %lu", static_cast<unsigned long>(code));
        return text;
    }
    for (DWORD at = 0; at < length; ++at)
        if (wide[at] == L'\r' || wide[at] == L'\n') wide[at] = L' ';
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text,
                                    sizeof text - 1, nullptr, nullptr);
    text[bytes > 0 ? bytes : 0] = '\0';
    return text;
}
