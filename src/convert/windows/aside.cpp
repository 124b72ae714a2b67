// The copy aside on Windows: a hidden file in the output's folder, marked to be deleted
// when closed until it is complete, so that it goes with the process however the
// process ends, then renamed into place by its handle.
#include "convert/files.hpp"
#include "convert/windows/attributes.hpp"
#include "convert/windows/system.hpp"

#include <cwchar>

namespace {

// The replaced file by its name, where no descriptor holds it, checked to be the one
// found.
Result openReplaced(const Settling& settling, UniqueHandle& opened) {
    if (settling.from >= 0 || settling.name == nullptr) return succeeded;
    wchar_t wide[1024];
    if (!wideNameIn(*settling.name, settling.name->leaf, wide)) return systemFailure(ENAMETOOLONG);
    opened.reset(CreateFileW(wide, GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened) return refusal("its security descriptor cannot be read", errnoOf(GetLastError()));
    if (!sameFile(identityOf(opened.get()), *settling.replaced))
        return refusal("its name now leads to another file");
    return succeeded;
}

} // namespace

Result createAside(const OpenedName& name, unsigned, unsigned, Aside& aside, int& fd) {
    aside.named = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeHiddenName(aside.hidden);
        // Read too: a copy for a file of several links is copied into it from here.
        // And its security descriptor, which a replaced file's is copied onto.
        constexpr DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES |
                                 FILE_WRITE_ATTRIBUTES | WRITE_DAC | WRITE_OWNER;
        Result made = openFile(name, aside.hidden, access, shareOutput, CREATE_NEW,
                               FILE_ATTRIBUTE_HIDDEN, _O_RDWR, fd);
        if (made) {
            aside.named = 1;
            // Until it is complete, it goes when it is closed, also by a killed process.
            aside.unnamed = setDeletion(handleOf(fd), true).ok();
            return succeeded;
        }
        if (made.error != EEXIST) return made;
    }
    return systemFailure(EEXIST);
}

Result nameAside(const OpenedName&, Aside& aside, int fd) {
    if (!aside.unnamed) return succeeded;
    if (Result kept = setDeletion(handleOf(fd), false); !kept) return kept;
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

Result settleAside(int fd, const Settling& settling) {
    const FileIdentity* replaced = settling.replaced;
    if (replaced != nullptr) {
        UniqueHandle opened;
        Result found = openReplaced(settling, opened);
        HANDLE from = settling.from >= 0 ? handleOf(settling.from) : opened.get();
        bool optional = settling.attributesOptional;
        if (!found && !optional) return found;
        if (found) found = keepSecurity(from, handleOf(fd), optional);
        if (found) found = keepStreams(from, handleOf(fd), optional);
        if (!found) return found;
    }
    bool keepTimes = settling.keepTimes;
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
