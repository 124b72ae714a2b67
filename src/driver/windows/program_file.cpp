// Program files on Windows: mapped with a file mapping. The program's own file is the
// module's, from GetModuleFileNameW.
#include "driver/program_file.hpp"

#include "base/windows/wide_names.hpp"

#include <windows.h>

namespace {

bool mapHandle(HANDLE file, MappedFile& mapped) {
    LARGE_INTEGER size{};
    bool done = false;
    if (file != INVALID_HANDLE_VALUE && GetFileSizeEx(file, &size) && size.QuadPart > 0) {
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping != nullptr) {
            void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
            if (view != nullptr) {
                mapped = {static_cast<const unsigned char*>(view),
                          static_cast<std::size_t>(size.QuadPart), mapping};
                done = true;
            } else {
                CloseHandle(mapping);
            }
        }
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return done;
}

HANDLE openForReading(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

} // namespace

bool mapFile(const char* path, MappedFile& file) {
    wchar_t wide[1024];
    return wideName(path, wide) && mapHandle(openForReading(wide), file);
}

bool mapOwnFile(MappedFile& file) {
    wchar_t name[32768];
    DWORD length = GetModuleFileNameW(nullptr, name, 32768);
    return length > 0 && length < 32768 && mapHandle(openForReading(name), file);
}

void unmapFile(MappedFile& file) {
    if (file.bytes != nullptr) UnmapViewOfFile(file.bytes);
    if (file.system != nullptr) CloseHandle(static_cast<HANDLE>(file.system));
    file = {};
}

bool writeFileAt(const char* path, std::size_t offset, const unsigned char* bytes,
                 std::size_t count) {
    wchar_t wide[1024];
    if (!wideName(path, wide)) return false;
    HANDLE file =
        CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD done = 0;
    bool written = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                   WriteFile(file, bytes, static_cast<DWORD>(count), &done, nullptr) &&
                   done == count;
    return CloseHandle(file) && written;
}
