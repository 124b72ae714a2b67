// Files on Windows: names in UTF-16, built from the folder's part of the name; a file
// is looked up with read-attribute access only, so that one held open by a viewer or
// a virus scanner is still seen.
#include "convert/files.hpp"
#include "convert/windows/system.hpp"

#include "base/windows/unique_handle.hpp"

#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

// What a name leads to, opened for its attributes only.
FileIdentity identityAt(const wchar_t* wide, bool follow) {
    // Backup semantics let CreateFileW open a folder, which lookUpFolderAgain needs. Without
    // follow, a link is opened itself, so deleteInput can see that the name is a link and refuse.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    UniqueHandle handle(
        CreateFileW(wide, FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    FileIdentity identity;
    if (handle) return identityOf(handle.get());
    DWORD error = GetLastError();
    // Not finding the name is an answer, so it counts as known; after another error, such as
    // denied access, nothing is known about the name and deleteInput refuses.
    identity.known = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    identity.error = errnoOf(error);
    return identity;
}

} // namespace

Result openFolder(OpenedName& name, const char* path, const OpenedName* shared) {
    name.folderFd = -1;
    name.folderSyncable = false;
    name.path = path;
    std::size_t cut = 0;
    for (std::size_t at = 0; path[at] != '\0'; ++at)
        if (path[at] == '/' || path[at] == '\\' || (at == 1 && path[at] == ':')) cut = at + 1;
    name.folderLength = cut;
    // A name that ends in a separator names the folder itself, as "." inside it.
    name.leaf = path[cut] != '\0' ? path + cut : ".";
    if (shared != nullptr && shared->path != nullptr && shared->folderLength == cut &&
        std::strncmp(path, shared->path, cut) == 0) {
        name.folder = shared->folder;
        name.traits = shared->traits;
        name.folderShared = true;
        return succeeded;
    }
    name.folderShared = false;
    name.folder = lookUpFolderAgain(name);
    return name.folder.known ? succeeded : systemFailure(name.folder.error);
}

void closeFolder(OpenedName& name) {
    name.folderFd = -1;
}

FileIdentity lookUp(const OpenedName& name, const char* leaf, bool follow) {
    wchar_t wide[1024];
    if (!wideNameIn(name, leaf, wide)) {
        FileIdentity identity;
        identity.error = ENAMETOOLONG;
        return identity;
    }
    return identityAt(wide, follow);
}

void learnFolder(OpenedName& name) {
    name.folder = identify(name.folderFd);
    name.traits = FolderTraits{};
}

FileIdentity lookUpFolderAgain(const OpenedName& name) {
    // A \\?\ name is taken as it stands: "<folder>\." names no folder there, so the
    // folder is its own part, without the separator after it but for a drive's root.
    std::size_t length = name.folderLength;
    if (length < 5 || std::strncmp(name.path, "\\\\?\\", 4) != 0) return lookUp(name, ".", true);
    if (name.path[length - 1] == '\\' && name.path[length - 2] != ':') --length;
    wchar_t wide[1024];
    int got = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.path,
                                  static_cast<int>(length), wide, 1023);
    if (got <= 0) {
        FileIdentity identity;
        identity.error = ENAMETOOLONG;
        return identity;
    }
    wide[got] = L'\0';
    return identityAt(wide, true);
}

FileIdentity identify(int fd) {
    return identityOf(handleOf(fd));
}

// GetConsoleMode fails for anything but a console, so the null device is no terminal and
// refusedTarget lets it through.
bool isTerminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(fd), &mode) != 0;
}

bool mayReplaceName(const OpenedName&, const FileIdentity&) {
    return true;
}

Result openToRead(const OpenedName& name, int& fd) {
    return openFile(name, name.leaf, GENERIC_READ, shareAll, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN, _O_RDONLY, fd);
}

Result openHiddenToRead(const OpenedName& name, const char* hidden, int& fd) {
    return openFile(name, hidden, GENERIC_READ, shareAll, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, _O_RDONLY, fd);
}

bool replacedFileMayStayOpen() {
    return false; // a file held open without sharing its writes is not replaced
}

Result readLink(const OpenedName&, char (&)[4096]) {
    return systemFailure(unsupported); // written through the link, in place
}

// With follow, OPEN_ALWAYS creates the file if it is missing. Existing content stays until
// emptyFile cuts it.
Result openExisting(const OpenedName& name, bool follow, unsigned, int& fd) {
    return openFile(name, name.leaf, GENERIC_WRITE, shareOutput,
                    follow ? OPEN_ALWAYS : OPEN_EXISTING, follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT,
                    _O_WRONLY, fd);
}

// CREATE_NEW fails if the name exists, so a file that appeared meanwhile is not overwritten.
Result createInPlace(const OpenedName& name, unsigned, int& fd) {
    return openFile(name, name.leaf, GENERIC_WRITE, shareOutput, CREATE_NEW, 0, _O_WRONLY, fd);
}

Result emptyFile(int fd) {
    HANDLE handle = handleOf(fd);
    LARGE_INTEGER start{};
    // SetEndOfFile cuts at the current position, so the move to the start must come first; the
    // next write then begins at 0.
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
        return lastFailure();
    return succeeded;
}

Result closeFile(int fd) {
    return _close(fd) == 0 ? succeeded : systemFailure(errno);
}

Result flushPending(int) {
    return succeeded; // closing reports nothing that the writes did not
}

Result syncFile(int fd) {
    return FlushFileBuffers(handleOf(fd)) ? succeeded : lastFailure();
}

Result syncFolder(const OpenedName&) {
    // Windows has no call that syncs a folder: its entries are the journal's to keep.
    return succeeded;
}

// Without replace, an existing target makes the rename fail; deleteInput relies on this when it
// puts the input back.
Result renameName(const OpenedName& name, const char* from, const char* to, bool replace) {
    wchar_t wideFrom[1024], wideTo[1024];
    if (!wideNameIn(name, from, wideFrom) || !wideNameIn(name, to, wideTo))
        return systemFailure(ENAMETOOLONG);
    return MoveFileExW(wideFrom, wideTo, replace ? MOVEFILE_REPLACE_EXISTING : 0) ? succeeded
                                                                                  : lastFailure();
}

Result exchangeNames(const OpenedName&, const char*, const char*) {
    return systemFailure(unsupported); // the checked rename-with-replace instead
}

Result removeName(const OpenedName& name, const char* leaf) {
    wchar_t wide[1024];
    if (!wideNameIn(name, leaf, wide)) return systemFailure(ENAMETOOLONG);
    // Opened as the link itself, so a link is removed and not its target.
    UniqueHandle handle(CreateFileW(wide, DELETE, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr));
    if (!handle) return lastFailure();
    return setDeletion(handle.get(), true);
}

std::uint64_t uniqueNumber() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // The process number sits above bit 40, so processes reading the same count still differ:
    // process 5 at count 1000 gives 5 * 2^40 + 1000.
    return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
           static_cast<std::uint64_t>(now.QuadPart);
}
