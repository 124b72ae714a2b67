// Wildcards on Windows, where the shell hands them over as typed: an unquoted path with
// * or ? in its last part becomes the names that FindFirstFileExW matches, as the C
// runtime's own expansion would make them, sorted without regard to case.
#include "batch/listing.hpp"
#include "batch/system.hpp"
#include "console/arguments.hpp"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <windows.h>

namespace {

constexpr std::size_t wideCapacity = 32768;

bool hasWildcard(const char* path) {
    // The ? of \\?\ and \\.\ is no wildcard.
    if (std::strncmp(path, "\\\\?\\", 4) == 0 || std::strncmp(path, "\\\\.\\", 4) == 0) path += 4;
    return std::strpbrk(path, "*?") != nullptr;
}

bool isDot(const wchar_t* name) {
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

// The names the pattern matches, each after the pattern's folder part; false for none.
bool expandOne(const char* pattern, std::deque<std::string>& names,
               std::vector<const char*>& paths) {
    static wchar_t wide[wideCapacity];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pattern, -1, wide, wideCapacity) <= 0)
        return false;
    WIN32_FIND_DATAW found{};
    HANDLE listing =
        FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return false;
    std::vector<std::wstring> matches;
    do {
        if (!isDot(found.cFileName)) matches.emplace_back(found.cFileName);
    } while (FindNextFileW(listing, &found));
    FindClose(listing);
    std::sort(matches.begin(), matches.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    std::string folder(pattern, lastPartAt(pattern));
    for (const std::wstring& match : matches) {
        char name[4 * MAX_PATH];
        if (WideCharToMultiByte(CP_UTF8, 0, match.c_str(), -1, name, sizeof name, nullptr,
                                nullptr) <= 0)
            continue;
        names.push_back(folder + name);
        paths.push_back(names.back().c_str());
    }
    return !matches.empty();
}

} // namespace

void expandWildcards(std::vector<const char*>& paths, std::vector<const char*>& unmatched,
                     std::deque<std::string>& names) {
    std::vector<const char*> expanded;
    for (const char* path : paths) {
        if (argumentQuoted(path) || !hasWildcard(path)) {
            expanded.push_back(path);
        } else if (!expandOne(path, names, expanded)) {
            expanded.push_back(path); // said as matching nothing
            unmatched.push_back(path);
        }
    }
    paths.swap(expanded);
}

bool asksForHelp(const char* argument) {
    return std::strcmp(argument, "/?") == 0 || std::strcmp(argument, "-?") == 0;
}
