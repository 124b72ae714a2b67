// Program files on Windows: mapped with a file mapping. The program's own file is the
// module's, from GetModuleFileNameW.
#include "driver/program_file.hpp"
#include "driver/windows/own_program_file.hpp"

#include "base/windows/errors.hpp"
#include "base/windows/unique_handle.hpp"
#include "base/windows/wide_names.hpp"

#include <cerrno>
#include <windows.h>

namespace {

// The file's handle is closed once mapped: the mapping keeps the file.
Result mapHandle(UniqueHandle file, MappedFile& mapped) {
    // The handle is owned here by value, so every return closes it, after the result has been
    // built.
    if (!file) return lastFailure();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return lastFailure();
    // Windows cannot map an empty file, so size 0 is refused here with its own message.
    if (size.QuadPart <= 0) return refusal("it is empty or no regular file");
    // Null when it fails, which the handle takes for none.
    UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return lastFailure();
    // A length of 0 maps the whole file.
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) return lastFailure();
    // The caller's record is filled only once nothing more can fail. Releasing the mapping hands
    // it over to the record, and unmapFile must close it.
    mapped.bytes = static_cast<const unsigned char*>(view);
    mapped.size = static_cast<std::size_t>(size.QuadPart);
    mapped.system = mapping.release();
    return succeeded;
}

UniqueHandle openForReading(const wchar_t* name) {
    // Sharing all three kinds of access lets the open succeed while others hold the file for
    // writing or deletion.
    return UniqueHandle(CreateFileW(name, GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
}

} // namespace

Result mapFile(const char* path, MappedFile& file) {
    wchar_t wide[1024];
    if (!wideName(path, wide)) return systemFailure(ENAMETOOLONG);
    return mapHandle(openForReading(wide), file);
}

Result mapOwnFile(MappedFile& file) {
    wchar_t name[32768];
    DWORD length = GetModuleFileNameW(nullptr, name, 32768);
    if (length == 0) return lastFailure();
    // A name that does not fit is cut and the buffer's size returned, so 32768 means a truncated
    // name.
    if (length >= 32768) return systemFailure(ENAMETOOLONG);
    return mapHandle(openForReading(name), file);
}

// Clearing the fields makes a second call, or one on a record never mapped, do nothing.
void unmapFile(MappedFile& file) {
    if (file.bytes != nullptr) UnmapViewOfFile(file.bytes);
    if (file.system != nullptr) CloseHandle(static_cast<HANDLE>(file.system));
    file.bytes = nullptr;
    file.size = 0;
    file.system = nullptr;
}

Result writeFileAt(const char* path, std::size_t offset, const unsigned char* bytes,
                   std::size_t count) {
    wchar_t wide[1024];
    if (!wideName(path, wide)) return systemFailure(ENAMETOOLONG);
    // OPEN_EXISTING neither creates nor truncates, so the bytes around the written range stay as
    // they were.
    UniqueHandle file(
        CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return lastFailure();
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD done = 0;
    if (!SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) ||
        !WriteFile(file.get(), bytes, static_cast<DWORD>(count), &done, nullptr))
        return lastFailure();
    // WriteFile can succeed with fewer bytes written than asked for.
    if (done != count) return systemFailure(EIO);
    // Closed by hand so that a failure to close is reported; release keeps the destructor from
    // closing it again.
    if (!CloseHandle(file.release())) return lastFailure();
    return succeeded;
}
