// The walk on Windows: each folder listed with FindFirstFileExW, names in UTF-8, files
// opened later by their path. A reparse point (a symbolic link or a junction) is a
// link: skipped unless links are followed, and then a file is converted at the path
// the link finally leads to.
#include "batch/walk.hpp"

#include "base/scope_guard.hpp"
#include "base/windows/errors.hpp"
#include "base/windows/unique_handle.hpp"

#include <cerrno>
#include <cstring>
#include <windows.h>

namespace {

// Counts bytes with the ending null, so the longest path that fits is 4095 bytes. Longer ones are
// reported with ENAMETOOLONG, not cut and opened.
constexpr std::size_t pathCapacity = 4096;
constexpr std::size_t wideCapacity = 32768;

// Volume serial number and file index together name a folder whatever path led to it, so a folder
// met again through a link is recognised although its path differs.
struct FolderId {
    DWORD volume;
    std::uint64_t index;
};

struct Walk {
    const WalkRules& rules;
    FoundSink sink;
    void* context;
    const std::atomic<bool>& stop;
    // One buffer for all levels: each appends a name and cuts it off again afterwards. Found
    // points into it and into target, so a sink that keeps a path must copy it before it returns.
    char path[pathCapacity] = {};
    char target[pathCapacity] = {}; // where a followed link leads
    DWORD rootVolume = 0;
    // The chain from the named folder down to the current one. Only folders entered through a link
    // or under oneFileSystem are recorded, which is enough to end a loop, since each turn of it
    // passes through a link.
    std::vector<FolderId> ancestors;
    // Wide names, each used for one call at a time: here rather than in the frames of a
    // walk that nests one call per folder level.
    wchar_t wide[wideCapacity] = {};
    wchar_t final[wideCapacity] = {}; // the name at the end of a link
};

bool toWide(const char* name, wchar_t* wide, std::size_t capacity) {
    // The length -1 converts the ending null too, so a result above 0 is a complete string.
    // Invalid UTF-8 fails here and is not replaced by other characters.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide,
                               static_cast<int>(capacity)) > 0;
}

bool toUtf8(const wchar_t* wide, char* name, std::size_t capacity) {
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, static_cast<int>(capacity), nullptr,
                               nullptr) > 0;
}

void emitFile(Walk& walk, const char* openAs) {
    Found found;
    found.path = walk.path;
    found.leaf = openAs;
    walk.sink(walk.context, found);
}

void emitSkipped(Walk& walk, SkipReason reason) {
    Found found;
    found.kind = FoundKind::skipped;
    found.path = walk.path;
    found.result = skippedBecause(reason);
    walk.sink(walk.context, found);
}

void emitFailed(Walk& walk, const char* context, int error) {
    Found found;
    found.kind = FoundKind::failed;
    found.path = walk.path;
    found.result = failedWith(context, systemFailure(error));
    walk.sink(walk.context, found);
}

// Length is where the folder's path ends. "docs" and "a" give "docs\a", while "C:\" and "a" give
// "C:\a" with no second separator. Room is checked before anything is written, so the path is
// unchanged on failure.
bool appendName(Walk& walk, std::size_t length, const char* name) {
    std::size_t nameLength = std::strlen(name);
    bool separator = length > 0 && walk.path[length - 1] != '\\' && walk.path[length - 1] != '/';
    if (length + separator + nameLength >= pathCapacity) return false;
    if (separator) walk.path[length++] = '\\';
    std::memcpy(walk.path + length, name, nameLength + 1);
    return true;
}

// Opens what the path leads to (through links) to ask what it is.
UniqueHandle openToAsk(Walk& walk, const char* path) {
    // Overwrites walk.wide, so no caller may count on a name it left there.
    if (!toWide(path, walk.wide, wideCapacity)) return UniqueHandle();
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened at all. Asking for attributes
    // only, and sharing everything, lets files that others have in use be asked about too.
    return UniqueHandle(CreateFileW(walk.wide, FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A file a link leads to is converted under the name it has at the end of the links.
void emitLinkedFile(Walk& walk) {
    UniqueHandle handle = openToAsk(walk, walk.path);
    DWORD length =
        handle ? GetFinalPathNameByHandleW(handle.get(), walk.final, wideCapacity, VOLUME_NAME_DOS)
               : 0;
    DWORD error = GetLastError();
    // A result of wideCapacity or more is the size that would have been needed: the buffer then
    // holds no usable name.
    if (length == 0 || length >= wideCapacity) {
        emitFailed(walk, "cannot follow the link", errnoOf(error));
        return;
    }
    const wchar_t* shown = walk.final;
    // The system returns \\?\C:\data\a.txt, which is passed on as C:\data\a.txt.
    if (std::wcsncmp(shown, L"\\\\?\\", 4) == 0) shown += 4;
    if (!toUtf8(shown, walk.target, sizeof walk.target)) {
        emitFailed(walk, "cannot follow the link", ENAMETOOLONG);
        return;
    }
    emitFile(walk, walk.target);
}

// Declared ahead because the walk recurses through three functions: walkFolder hands each entry to
// meetEntry, which calls enterFolder for a folder, which calls walkFolder again.
void walkFolder(Walk& walk, std::size_t length);

// Enters the folder at walk.path, checking where links may lead.
void enterFolder(Walk& walk, std::size_t length, bool linked) {
    // A folder that is no link lies below its parent and cannot close a loop by itself, so without
    // oneFileSystem it is entered without the cost of opening it.
    if (linked || walk.rules.oneFileSystem) {
        UniqueHandle handle = openToAsk(walk, walk.path);
        BY_HANDLE_FILE_INFORMATION about{};
        bool known = handle && GetFileInformationByHandle(handle.get(), &about);
        // Read before the handle is closed, as closing may replace the thread's last error. The
        // handle is closed before the walk goes deeper, so that nested folders do not each hold
        // one.
        DWORD error = GetLastError();
        handle.reset();
        if (!known) {
            emitFailed(walk, "cannot open folder", errnoOf(error));
            return;
        }
        if (walk.rules.oneFileSystem && about.dwVolumeSerialNumber != walk.rootVolume) {
            emitSkipped(walk, SkipReason::otherFileSystem);
            return;
        }
        std::uint64_t index =
            (static_cast<std::uint64_t>(about.nFileIndexHigh) << 32) | about.nFileIndexLow;
        for (const FolderId& above : walk.ancestors) {
            // An index is unique only within its volume, so both must agree.
            if (above.volume == about.dwVolumeSerialNumber && above.index == index) {
                emitSkipped(walk, SkipReason::loop);
                return;
            }
        }
        // Pushed and popped around the one call, so the list holds only folders above the current
        // one. A folder that two sibling links lead to is therefore walked twice and not taken for
        // a loop.
        walk.ancestors.push_back({about.dwVolumeSerialNumber, index});
        walkFolder(walk, length);
        walk.ancestors.pop_back();
        return;
    }
    walkFolder(walk, length);
}

// On entry walk.path already ends in this entry's name and length covers it; name is that last
// part alone, which the globs are matched against.
void meetEntry(Walk& walk, const WIN32_FIND_DATAW& entry, const char* name, std::size_t length) {
    bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (link && !walk.rules.followSymlinks) {
        // A link that the file globs leave out passes without a report.
        if (fileSelected(walk.rules, name)) emitSkipped(walk, SkipReason::symbolicLink);
        return;
    }
    if (folder) {
        if (folderSelected(walk.rules, name)) enterFolder(walk, length, link);
        return;
    }
    // For a link this judges the link's own name, not the name of the file it leads to.
    if (!fileSelected(walk.rules, name)) return;
    if (link)
        emitLinkedFile(walk);
    else
        emitFile(walk, walk.path);
}

void walkFolder(Walk& walk, std::size_t length) {
    // Room for the longest path, 4095 bytes, and the three bytes of "\*" with its null.
    char all[pathCapacity + 4];
    std::memcpy(all, walk.path, length);
    std::memcpy(all + length, "\\*", 3);
    if (!toWide(all, walk.wide, wideCapacity)) {
        emitFailed(walk, "cannot read folder", ENAMETOOLONG);
        return;
    }
    WIN32_FIND_DATAW entry{};
    HANDLE listing = FindFirstFileExW(walk.wide, FindExInfoBasic, &entry, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // Nothing matched, as in the root of an empty drive, which lists no "." or "..": an empty
        // folder, not a failure.
        if (error != ERROR_FILE_NOT_FOUND) emitFailed(walk, "cannot read folder", errnoOf(error));
        return;
    }
    // A listing is closed with FindClose, not as other handles are.
    ScopeGuard closing([listing] { FindClose(listing); });
    do {
        if (walk.stop.load(std::memory_order_relaxed)) break;
        // Large enough for any entry: cFileName holds at most 259 units before its null, and each
        // takes at most 3 bytes in UTF-8, 777 in all.
        char name[1024];
        // In a do loop, continue goes on to the condition, so the next entry is still fetched.
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0)
            continue;
        if (!toUtf8(entry.cFileName, name, sizeof name) || !appendName(walk, length, name)) {
            // The name could not be added, so the failure is reported under the folder's path.
            walk.path[length] = '\0';
            emitFailed(walk, nullptr, ENAMETOOLONG);
            continue;
        }
        meetEntry(walk, entry, name, std::strlen(walk.path));
        walk.path[length] = '\0';
    } while (FindNextFileW(listing, &entry));
    // Taken before any other call can change it. After a stop the loop was left without a failed
    // FindNextFileW, so this value says nothing about the listing, hence the test of stop below.
    DWORD error = GetLastError();
    walk.path[length] = '\0';
    if (error != ERROR_NO_MORE_FILES && !walk.stop.load())
        emitFailed(walk, "cannot read folder", errnoOf(error));
}

// Both "C:\data\a.txt" and "C:a.txt" give "a.txt"; a path that ends in a separator gives an empty
// name. Scanning bytes works because no byte of a longer UTF-8 character equals an ASCII one.
const char* lastPart(const char* path) {
    const char* leaf = path;
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '\\' || *at == '/' || *at == ':') leaf = at + 1;
    return leaf;
}

void walkPath(Walk& walk, const char* named) {
    std::size_t length = std::strlen(named);
    if (length >= pathCapacity) {
        std::memcpy(walk.path, named, pathCapacity - 1);
        walk.path[pathCapacity - 1] = '\0';
        emitFailed(walk, nullptr, ENAMETOOLONG);
        return;
    }
    std::memcpy(walk.path, named, length + 1);
    WIN32_FILE_ATTRIBUTE_DATA about{};
    if (!toWide(named, walk.wide, wideCapacity) ||
        !GetFileAttributesExW(walk.wide, GetFileExInfoStandard, &about)) {
        emitFailed(walk, nullptr, errnoOf(GetLastError()));
        return;
    }
    const char* leaf = lastPart(named);
    bool folder = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool link = (about.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (link && !walk.rules.followSymlinks) {
        if (folder || fileSelected(walk.rules, leaf)) emitSkipped(walk, SkipReason::symbolicLink);
        return;
    }
    if (folder) {
        if (!walk.rules.recursive) {
            emitSkipped(walk, SkipReason::folder);
            return;
        }
        // Opened through links, so when a named link leads to another drive, that drive is the one
        // oneFileSystem keeps to.
        UniqueHandle handle = openToAsk(walk, named);
        BY_HANDLE_FILE_INFORMATION root{};
        if (handle && GetFileInformationByHandle(handle.get(), &root))
            walk.rootVolume = root.dwVolumeSerialNumber;
        walk.ancestors.clear();
        // The named folder is not held against the excludes, which apply to what lies below it. A
        // named file, further down, must pass the file globs.
        enterFolder(walk, length, link);
        return;
    }
    if (!fileSelected(walk.rules, leaf)) return;
    if (link)
        emitLinkedFile(walk);
    else
        emitFile(walk, walk.path);
}

char lower(char c) {
    // Only A to Z change, so É and é stay different.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A bracket expression at glob (just past '['): whether c is in it, and where it ends;
// null when the bracket is never closed, and it is then an ordinary character.
const char* matchBracket(const char* glob, char c, bool& in) {
    bool negated = *glob == '!' || *glob == '^';
    if (negated) ++glob;
    in = false;
    const char* at = glob;
    // The first character is taken before the end is looked for, so "[]a]" holds ']' and 'a'.
    do {
        if (*at == '\0') return nullptr;
        char first = lower(*at);
        // A '-' just before the closing ']' makes no range: "[a-]" holds 'a' and '-'.
        if (at[1] == '-' && at[2] != ']' && at[2] != '\0') {
            if (lower(c) >= first && lower(c) <= lower(at[2])) in = true;
            at += 3;
        } else {
            if (lower(c) == first) in = true;
            ++at;
        }
    } while (*at != ']');
    if (negated) in = !in;
    return at + 1;
}

} // namespace

void walkPaths(const WalkRules& rules, const std::vector<const char*>& paths, FoundSink sink,
               void* context, const std::atomic<bool>& stop) {
    // One Walk, about 136 KB with its buffers, serves all the paths in turn.
    Walk walk{rules, sink, context, stop, {}, {}, 0, {}, {}, {}};
    for (const char* named : paths) {
        if (stop.load(std::memory_order_relaxed)) break;
        walkPath(walk, named);
    }
}

std::uint64_t foundSize(const Found& found) {
    wchar_t wide[wideCapacity];
    WIN32_FILE_ATTRIBUTE_DATA about{};
    // Asks about leaf, not path, so a followed link gives its target's size.
    if (found.kind != FoundKind::file || !toWide(found.leaf, wide, wideCapacity) ||
        !GetFileAttributesExW(wide, GetFileExInfoStandard, &about))
        return 0;
    return (static_cast<std::uint64_t>(about.nFileSizeHigh) << 32) | about.nFileSizeLow;
}

// As fnmatch matches, but letters in either case, as Windows compares names.
bool nameMatches(const char* glob, const char* name) {
    // Where to resume after a mismatch: the glob just past the last '*', and where the text after
    // that star was last tried. With "*.csv" and "a.b.csv" the try at ".b" fails, the star grows
    // to "a.b", and ".csv" then matches to the end.
    const char* starGlob = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        bool in = false;
        const char* after = *glob == '[' ? matchBracket(glob + 1, *name, in) : nullptr;
        if (*glob == '*') {
            starGlob = ++glob;
            starName = name;
            continue;
        }
        if (after != nullptr ? in
                             : (*glob == '?' || (*glob != '\0' && lower(*glob) == lower(*name)))) {
            glob = after != nullptr ? after : glob + 1;
            ++name;
            continue;
        }
        // With no star to lengthen, a mismatch is final.
        if (starGlob == nullptr) return false;
        glob = starGlob;
        name = ++starName;
    }
    // Stars left over match nothing, so "a*" matches "a".
    while (*glob == '*')
        ++glob;
    return *glob == '\0';
}
