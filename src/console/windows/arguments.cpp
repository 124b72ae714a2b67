// The arguments on Windows: the command line as the system has it, in UTF-16, turned
// into UTF-8, so that names beyond the ANSI code page arrive as they were typed.
#include "console/arguments.hpp"

#include "base/scope_guard.hpp"

#include <cstring>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

// The arguments in UTF-8, in fixed room (the command line is at most 32767 characters),
// for the whole process as the system's own argument vector is: the option scanner
// points into them.
char argumentBytes[3 * 32768 + 2 * 16384];
char* arguments[16384 + 1];

} // namespace

char** programArguments(int argumentCount, char** argumentList) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return argumentList;
    ScopeGuard freed([wide] { LocalFree(wide); });
    if (count != argumentCount || count > 16384) return argumentList;
    char* out = argumentBytes;
    char* end = argumentBytes + sizeof argumentBytes;
    for (int i = 0; i < count; ++i) {
        int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, out, static_cast<int>(end - out),
                                         nullptr, nullptr);
        if (length <= 0) return argumentList;
        arguments[i] = out;
        out += length;
    }
    arguments[count] = nullptr;
    return arguments;
}

std::size_t argumentCharacters(const char* argument) {
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, nullptr, 0);
    return units > 0 ? static_cast<std::size_t>(units - 1) : std::strlen(argument);
}
