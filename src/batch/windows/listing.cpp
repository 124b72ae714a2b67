// The listing on Windows: each folder listed with FindFirstFileExW by its path, names in
// UTF-8. A reparse point (a symbolic link or a junction) is a link; files are opened
// later by their path, so that no folder is held for them.
#include "batch/listing.hpp"

#include "base/windows/errors.hpp"
#include "base/windows/unique_handle.hpp"
#include "batch/walk.hpp"

#include <cerrno>
#include <cstring>
#include <windows.h>

namespace {

// A path as the walk names it, in UTF-16, with room for "\*" after it.
constexpr std::size_t wideCapacity = linkTargetCapacity + 8;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool toWide(const char* name, wchar_t* wide, std::size_t capacity) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide,
                               static_cast<int>(capacity)) > 0;
}

bool toUtf8(const wchar_t* wide, char* name, std::size_t capacity) {
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, static_cast<int>(capacity), nullptr,
                               nullptr) > 0;
}

bool isDot(const wchar_t* name) {
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

EntryKind kindOf(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::other;
    return EntryKind::regular;
}

EntryFacts failedFacts(DWORD error) {
    EntryFacts facts;
    facts.error = errnoOf(error);
    return facts;
}

// What the path leads to, opened for its attributes only; the link itself unless follow.
UniqueHandle openToAsk(const wchar_t* wide, bool follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return UniqueHandle(
        CreateFileW(wide, FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
}

EntryFacts factsOf(HANDLE handle, bool follow) {
    BY_HANDLE_FILE_INFORMATION about{};
    if (!GetFileInformationByHandle(handle, &about)) return failedFacts(GetLastError());
    EntryFacts facts;
    facts.kind = kindOf(about.dwFileAttributes);
    // What a link leads to is a file or a folder, whatever else it is marked.
    if (follow && facts.kind == EntryKind::link)
        facts.kind = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder
                                                                              : EntryKind::regular;
    facts.device = about.dwVolumeSerialNumber;
    facts.inode = (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
    return facts;
}

// The entry the listing stands at, into entry.
Result takeEntry(const WIN32_FIND_DATAW& found, ListedEntry& entry) {
    if (!toUtf8(found.cFileName, entry.room, sizeof entry.room)) return systemFailure(ENAMETOOLONG);
    entry.name = entry.room;
    entry.kind = kindOf(found.dwFileAttributes);
    return succeeded;
}

} // namespace

char pathSeparator() {
    return '\\';
}

std::size_t lastPartAt(const char* path) {
    std::size_t leaf = 0;
    for (std::size_t at = 0; path[at] != '\0'; ++at)
        if (path[at] == '\\' || path[at] == '/' || path[at] == ':') leaf = at + 1;
    return leaf;
}

EntryFacts lookAt(const WalkName& name, bool follow) {
    wchar_t wide[wideCapacity];
    if (!toWide(name.path, wide, wideCapacity)) return failedFacts(ERROR_FILENAME_EXCED_RANGE);
    if (!follow) {
        WIN32_FILE_ATTRIBUTE_DATA about{};
        if (!GetFileAttributesExW(wide, GetFileExInfoStandard, &about))
            return failedFacts(GetLastError());
        EntryFacts facts;
        facts.kind = kindOf(about.dwFileAttributes);
        return facts;
    }
    UniqueHandle handle = openToAsk(wide, true);
    if (!handle) return failedFacts(GetLastError());
    return factsOf(handle.get(), true);
}

Result openListing(const WalkName& name, bool follow, ListedFolder& folder, EntryFacts& facts,
                   ListedEntry& entry) {
    wchar_t wide[wideCapacity];
    std::size_t length = std::strlen(name.path);
    if (!toWide(name.path, wide, wideCapacity - 2)) return systemFailure(ENAMETOOLONG);
    {
        UniqueHandle handle = openToAsk(wide, follow);
        if (!handle) return systemFailure(errnoOf(GetLastError()));
        facts = factsOf(handle.get(), follow);
    }
    if (facts.kind == EntryKind::unknown) return systemFailure(facts.error);
    if (facts.kind == EntryKind::link) return systemFailure(ELOOP); // a link since it was listed
    if (facts.kind != EntryKind::folder) return systemFailure(ENOTDIR);
    // Everything in it: "\*", or "*" after a separator or a drive.
    std::size_t end = std::wcslen(wide);
    if (length > 0 && lastPartAt(name.path) != length) wide[end++] = L'\\';
    wide[end++] = L'*';
    wide[end] = L'\0';
    WIN32_FIND_DATAW found{};
    HANDLE listing = FindFirstFileExW(wide, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                      FIND_FIRST_EX_LARGE_FETCH);
    if (listing == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return systemFailure(errnoOf(error));
        folder = ListedFolder{}; // nothing in it, not even "." and ".."
        return succeeded;
    }
    folder.fd = -1;
    folder.listing = listing;
    folder.entryWaiting = !isDot(found.cFileName);
    if (folder.entryWaiting) {
        Result taken = takeEntry(found, entry);
        if (!taken) {
            FindClose(listing);
            folder = ListedFolder{};
            return taken;
        }
    }
    return succeeded;
}

Result nextEntry(ListedFolder& folder, ListedEntry& entry) {
    if (folder.entryWaiting) {
        folder.entryWaiting = false;
        return succeeded; // read with the opening, and in entry since
    }
    entry.name = nullptr;
    if (folder.listing == nullptr) return succeeded;
    WIN32_FIND_DATAW found{};
    do {
        if (!FindNextFileW(folder.listing, &found)) {
            DWORD error = GetLastError();
            return error == ERROR_NO_MORE_FILES ? succeeded : systemFailure(errnoOf(error));
        }
    } while (isDot(found.cFileName));
    return takeEntry(found, entry);
}

Result openFolderOf(const char*, ListedFolder& folder) {
    folder = ListedFolder{};
    return succeeded;
}

void closeListing(ListedFolder& folder) {
    // A listing is closed with FindClose, not as other handles are.
    if (folder.listing != nullptr) FindClose(folder.listing);
    folder = ListedFolder{};
}

const char* openingName(const WalkName& name) {
    return name.path;
}

Result followLink(const WalkName& link, ListedFolder& folder, char (&target)[linkTargetCapacity]) {
    folder = ListedFolder{};
    wchar_t wide[wideCapacity];
    if (!toWide(link.path, wide, wideCapacity)) return systemFailure(ENAMETOOLONG);
    UniqueHandle handle = openToAsk(wide, true);
    if (!handle) return systemFailure(errnoOf(GetLastError()));
    wchar_t final[wideCapacity];
    DWORD length = GetFinalPathNameByHandleW(handle.get(), final, wideCapacity, VOLUME_NAME_DOS);
    if (length == 0) return systemFailure(errnoOf(GetLastError()));
    if (length >= wideCapacity) return systemFailure(ENAMETOOLONG);
    // Without the prefix that lifts the limit on length: "C:\...", or "\\server\share\...".
    const wchar_t* shown = final;
    char* into = target;
    std::size_t room = sizeof target;
    if (std::wcsncmp(shown, L"\\\\?\\UNC\\", 8) == 0) {
        shown += 8;
        std::memcpy(into, "\\\\", 2);
        into += 2;
        room -= 2;
    } else if (std::wcsncmp(shown, L"\\\\?\\", 4) == 0) {
        shown += 4;
    }
    if (!toUtf8(shown, into, room)) return systemFailure(ENAMETOOLONG);
    return succeeded;
}

std::uint64_t foundSize(const Found& found) {
    wchar_t wide[wideCapacity];
    WIN32_FILE_ATTRIBUTE_DATA about{};
    if (found.kind != FoundKind::file || !toWide(found.leaf, wide, wideCapacity) ||
        !GetFileAttributesExW(wide, GetFileExInfoStandard, &about))
        return 0;
    return (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
}
