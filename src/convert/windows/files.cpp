// Files on Windows: names in UTF-16, built from the folder's part of the name; a file
// is looked up with read-attribute access only, so that one held open by a viewer or
// a virus scanner is still seen. A copy aside is marked to be deleted when closed
// until it is complete, so that it goes with the process however the process ends.
#include "convert/files.hpp"
#include "convert/windows/system.hpp"

#include "base/windows/unique_handle.hpp"

#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The output is shared for deleting, so that a copy can be renamed while it is open.
constexpr DWORD shareOutput = FILE_SHARE_READ | FILE_SHARE_DELETE;

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

Result lastFailure() {
    return systemFailure(errnoOf(GetLastError()));
}

// The name of leaf in the name's folder, in wide characters.
bool wideNameIn(const OpenedName& name, const char* leaf, wchar_t (&wide)[1024]) {
    char whole[1024];
    std::size_t leafLength = std::strlen(leaf);
    if (name.folderLength + leafLength >= sizeof whole) return false;
    std::memcpy(whole, name.path, name.folderLength);
    std::memcpy(whole + name.folderLength, leaf, leafLength + 1);
    return wideName(whole, wide);
}

// The handle as a C runtime descriptor, which the streams keep.
Result descriptorOf(HANDLE handle, int flags, int& fd) {
    if (handle == INVALID_HANDLE_VALUE) return lastFailure();
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd >= 0) return succeeded;
    CloseHandle(handle);
    return systemFailure(EMFILE);
}

Result openFile(const OpenedName& name, const char* leaf, DWORD access, DWORD share,
                DWORD disposition, DWORD flags, int descriptorFlags, int& fd) {
    fd = -1;
    wchar_t wide[1024];
    if (!wideNameIn(name, leaf, wide)) return systemFailure(ENAMETOOLONG);
    HANDLE handle = CreateFileW(wide, access, share, nullptr, disposition, flags, nullptr);
    return descriptorOf(handle, descriptorFlags, fd);
}

// What a name leads to, opened for its attributes only.
FileIdentity identityAt(const wchar_t* wide, bool follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    UniqueHandle handle(
        CreateFileW(wide, FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
    FileIdentity identity;
    if (handle) return identityOf(handle.get());
    DWORD error = GetLastError();
    identity.known = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    identity.error = errnoOf(error);
    return identity;
}

bool setDeletion(HANDLE handle, bool deleted) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(deleted ? TRUE : FALSE)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Fatal ends come on another thread: a hold is a lock that the program's thread takes
// again as often as it likes, and that a clean-up takes for good.
SRWLOCK holdLock = SRWLOCK_INIT;
volatile LONG holder = 0;
int holdDepth = 0;
const DWORD programThread = GetCurrentThreadId();
thread_local bool runThread = false; // a job's thread, which never ends the process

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

FileIdentity lookUpFolderAgain(const OpenedName& name) {
    return lookUp(name, ".", true);
}

FileIdentity identify(int fd) {
    return identityOf(handleOf(fd));
}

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

Result openExisting(const OpenedName& name, bool follow, unsigned, int& fd) {
    return openFile(name, name.leaf, GENERIC_WRITE, shareOutput,
                    follow ? OPEN_ALWAYS : OPEN_EXISTING, follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT,
                    _O_WRONLY, fd);
}

Result createInPlace(const OpenedName& name, unsigned, int& fd) {
    return openFile(name, name.leaf, GENERIC_WRITE, shareOutput, CREATE_NEW, 0, _O_WRONLY, fd);
}

Result emptyFile(int fd) {
    HANDLE handle = handleOf(fd);
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
        return lastFailure();
    return succeeded;
}

int closeFile(int fd) {
    return _close(fd) == 0 ? 0 : errno;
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

Result createAside(const OpenedName& name, unsigned, Aside& aside, int& fd) {
    aside.named = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeHiddenName(aside.hidden);
        constexpr DWORD access =
            GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
        Result made = openFile(name, aside.hidden, access, shareOutput, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, _O_WRONLY, fd);
        if (made) {
            aside.named = 1;
            // Until it is complete, it goes when it is closed, also by a killed process.
            aside.unnamed = setDeletion(handleOf(fd), true);
            return succeeded;
        }
        if (made.error != EEXIST) return made;
    }
    return systemFailure(EEXIST);
}

Result nameAside(const OpenedName&, Aside& aside, int fd) {
    if (!aside.unnamed) return succeeded;
    if (!setDeletion(handleOf(fd), false)) return lastFailure();
    aside.unnamed = false;
    return succeeded;
}

Result linkAside(const OpenedName& name, Aside& aside, int fd, const char* leaf) {
    Result named = nameAside(name, aside, fd);
    if (!named) return named;
    // The rename by handle, with the whole new name after the structure.
    union {
        FILE_RENAME_INFO info;
        unsigned char room[sizeof(FILE_RENAME_INFO) + 1024 * sizeof(wchar_t)];
    } rename{};
    wchar_t wide[1024];
    if (!wideNameIn(name, leaf, wide)) return systemFailure(ENAMETOOLONG);
    std::size_t length = wcslen(wide);
    rename.info.ReplaceIfExists = FALSE;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
    std::memcpy(rename.info.FileName, wide, (length + 1) * sizeof(wchar_t));
    if (!SetFileInformationByHandle(handleOf(fd), FileRenameInfo, &rename, sizeof rename))
        return lastFailure();
    aside.named = 0;
    return succeeded;
}

Result discardAside(const OpenedName& name, Aside& aside, int fd) {
    if (aside.named == 0) return succeeded;
    aside.named = 0;
    if (fd >= 0 && setDeletion(handleOf(fd), true)) return succeeded;
    Result removed = removeName(name, aside.hidden);
    if (!removed) aside.named = 1;
    return removed;
}

Result settleAside(int fd, const FileIdentity* replaced, bool keepTimes) {
    FILE_BASIC_INFO basic{};
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD attributes = replaced != nullptr ? replaced->mode & kept : 0;
    // Hidden only while it is a copy aside.
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (replaced != nullptr && keepTimes) {
        auto ticks = [](const FileTime& time) {
            return static_cast<LONGLONG>(time.seconds) * 10000000 + time.nanoseconds / 100;
        };
        basic.LastAccessTime.QuadPart = ticks(replaced->accessed);
        basic.LastWriteTime.QuadPart = ticks(replaced->modified);
    }
    if (!SetFileInformationByHandle(handleOf(fd), FileBasicInfo, &basic, sizeof basic))
        return lastFailure();
    return succeeded;
}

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
    UniqueHandle handle(CreateFileW(wide, DELETE, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr));
    if (!handle || !setDeletion(handle.get(), true)) return lastFailure();
    return succeeded;
}

std::uint64_t uniqueNumber() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
           static_cast<std::uint64_t>(now.QuadPart);
}

void holdFatalEnds() {
    LONG me = static_cast<LONG>(GetCurrentThreadId());
    if (holder == me) {
        ++holdDepth;
        return;
    }
    AcquireSRWLockExclusive(&holdLock);
    InterlockedExchange(&holder, me);
    holdDepth = 1;
}

void releaseFatalEnds() {
    if (holder != static_cast<LONG>(GetCurrentThreadId()) || --holdDepth > 0) return;
    InterlockedExchange(&holder, 0);
    ReleaseSRWLockExclusive(&holdLock);
}

void waitForReleasedFatalEnds() {
    // The clean-up's own thread keeps the hold until the process ends.
    if (GetCurrentThreadId() != programThread && !runThread) holdFatalEnds();
}

void markRunThread() {
    runThread = true;
}
