// Standard error on Windows. On a console the text, UTF-8 like every name the program
// has, is written as wide characters, so that a name reads as it was typed whatever
// the console's code page; elsewhere the bytes go as they are.
#include "console/standard_error.hpp"

#include <windows.h>

namespace {

void writeBytes(HANDLE error, const char* bytes, std::size_t count) {
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(error, bytes, static_cast<DWORD>(count), &done, nullptr) || done == 0)
            return;
        bytes += done;
        count -= done;
    }
}

// A piece of at most room bytes that ends where a character of UTF-8 ends.
std::size_t wholeCharacters(const char* bytes, std::size_t count, std::size_t room) {
    if (count <= room) return count;
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return end > 0 ? end : room;
}

bool isUtf8(const char* bytes, std::size_t count) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(count),
                               nullptr, 0) > 0;
}

void writeWide(HANDLE error, const char* bytes, std::size_t count) {
    constexpr std::size_t room = 1024;
    wchar_t wide[room];
    while (count > 0) {
        std::size_t piece = wholeCharacters(bytes, count, room);
        int length = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(piece), wide,
                                         static_cast<int>(room));
        DWORD done = 0;
        if (length <= 0 || !WriteConsoleW(error, wide, static_cast<DWORD>(length), &done, nullptr))
            return;
        bytes += piece;
        count -= piece;
    }
}

} // namespace

void writeToStandardError(const char* bytes, std::size_t count) {
    if (count == 0) return;
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode) && isUtf8(bytes, count))
        writeWide(error, bytes, count);
    else
        writeBytes(error, bytes, count);
}
