// The arguments on Windows: the command line as the system has it, in UTF-16, turned
// into UTF-8, so that names beyond the ANSI code page arrive as they were typed; and
// which of them were quoted, which only the command line itself still tells.
#include "console/arguments.hpp"

#include "base/scope_guard.hpp"

#include <cstring>
#include <cwchar>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

// The arguments in UTF-8, in fixed room (the command line is at most 32767 characters),
// for the whole process as the system's own argument vector is: the option scanner
// points into them, and may reorder the vector, so each argument's start is kept too.
constexpr int mostArguments = 16384;
char argumentBytes[3 * 32768 + 2 * mostArguments];
char* arguments[mostArguments + 1];
const char* starts[mostArguments];
bool quoted[mostArguments];
int argumentsKept = 0;

// Splits the command line as CommandLineToArgvW does, noting for each argument whether
// a quote was taken as one there; the words themselves are CommandLineToArgvW's.
// False when the split comes out otherwise, and nothing is then known to be quoted.
bool findQuotes(const wchar_t* line, wchar_t** words, int count) {
    wchar_t word[32768];
    int index = 0;
    const wchar_t* at = line;
    // The program's name: quotes toggle, backslashes are plain.
    bool inQuotes = false;
    for (; *at != L'\0' && (inQuotes || (*at != L' ' && *at != L'\t')); ++at)
        if (*at == L'"') inQuotes = !inQuotes;
    quoted[index++] = false;
    for (;;) {
        while (*at == L' ' || *at == L'\t')
            ++at;
        if (*at == L'\0') break;
        if (index >= count) return false;
        std::size_t length = 0;
        bool sawQuote = false;
        inQuotes = false;
        while (*at != L'\0' && (inQuotes || (*at != L' ' && *at != L'\t'))) {
            std::size_t slashes = 0;
            while (at[slashes] == L'\\')
                ++slashes;
            if (at[slashes] == L'"') {
                for (std::size_t i = 0; i < slashes / 2; ++i)
                    word[length++] = L'\\';
                at += slashes;
                if (slashes % 2 == 1) {
                    word[length++] = L'"';
                } else if (inQuotes && at[1] == L'"') {
                    word[length++] = L'"'; // "" within quotes: one quote, still quoted
                    ++at;
                    sawQuote = true;
                } else {
                    inQuotes = !inQuotes;
                    sawQuote = true;
                }
                ++at;
            } else if (slashes > 0) {
                for (std::size_t i = 0; i < slashes; ++i)
                    word[length++] = L'\\';
                at += slashes;
            } else {
                word[length++] = *at++;
            }
            if (length >= 32767) return false;
        }
        word[length] = L'\0';
        if (std::wcscmp(word, words[index]) != 0) return false;
        quoted[index++] = sawQuote;
    }
    return index == count;
}

} // namespace

char** programArguments(int argumentCount, char** argumentList) {
    int count = 0;
    const wchar_t* line = GetCommandLineW();
    wchar_t** wide = CommandLineToArgvW(line, &count);
    if (wide == nullptr) return argumentList;
    ScopeGuard freed([wide] { LocalFree(wide); });
    if (count != argumentCount || count > mostArguments) return argumentList;
    char* out = argumentBytes;
    char* end = argumentBytes + sizeof argumentBytes;
    for (int i = 0; i < count; ++i) {
        int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, out, static_cast<int>(end - out),
                                         nullptr, nullptr);
        if (length <= 0) return argumentList;
        arguments[i] = out;
        starts[i] = out;
        out += length;
    }
    arguments[count] = nullptr;
    if (!findQuotes(line, wide, count))
        for (int i = 0; i < count; ++i)
            quoted[i] = false;
    argumentsKept = count;
    return arguments;
}

bool argumentQuoted(const char* argument) {
    for (int i = 0; i < argumentsKept; ++i)
        if (starts[i] == argument) return quoted[i];
    return false;
}

std::size_t argumentCharacters(const char* argument) {
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, argument, -1, nullptr, 0);
    return units > 0 ? static_cast<std::size_t>(units - 1) : std::strlen(argument);
}
