// Deleting on Windows: the name is opened again, never through a link, its file
// compared with the one that was opened, and that very handle marked for deletion,
// so that nothing can take the name between the check and the deletion.
#include "convert/removal.hpp"
#include "convert/windows/system.hpp"

namespace {

// The file the name leads to now, opened for deleting it; null when it cannot be.
HANDLE openForDeleting(const char* path, DWORD& error) {
    wchar_t wide[1024];
    if (!wideName(path, wide)) {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    HANDLE handle = CreateFileW(
        wide, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool isLink(HANDLE handle) {
    FILE_BASIC_INFO basic{};
    return GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
           (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool markDeleted(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

DeletionCheck refuse(const char* reason, int error = 0) {
    return {InputDeletion::refused, reason, error};
}

} // namespace

DeletionCheck checkInputDeletion(const InputStream& input, const OutputStream& output) {
    DWORD error = 0;
    HANDLE now = openForDeleting(input.name.path, error);
    if (now == nullptr) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {InputDeletion::alreadyGone};
        return refuse("its name cannot be checked", errnoOf(error));
    }
    FileIdentity found = identityOf(now);
    bool link = isLink(now);
    CloseHandle(now);
    if (!input.opened.known) return refuse("it could not be identified", input.opened.error);
    if (link) return refuse("it is a symbolic link");
    if (!found.regular) return refuse("it is not a regular file");
    if (!sameFile(found, input.opened)) return refuse("its name now leads to another file");
    // Data added while it was read, or while the output was synced, is in no copy.
    if (static_cast<std::uint64_t>(found.size) != input.position ||
        found.modifiedSeconds != input.opened.modifiedSeconds ||
        found.modifiedNanoseconds != input.opened.modifiedNanoseconds)
        return refuse("it changed while it was read");

    if (!isRegularFile(output.opened)) return refuse("the output is not a regular file");
    HANDLE copy = openForDeleting(output.name.path, error);
    FileIdentity copied = copy != nullptr ? identityOf(copy) : FileIdentity{};
    if (copy != nullptr) CloseHandle(copy);
    if (!sameFile(copied, output.opened)) return refuse("the output is no longer under its name");
    if (!output.synced) return refuse("the output could not be synced");
    return {};
}

bool deleteInput(const InputStream& input) {
    DWORD error = 0;
    HANDLE handle = openForDeleting(input.name.path, error);
    bool deleted = handle != nullptr && sameFile(identityOf(handle), input.opened) &&
                   !isLink(handle) && markDeleted(handle);
    if (!deleted) error = handle == nullptr ? error : GetLastError();
    if (handle != nullptr) CloseHandle(handle);
    if (!deleted) errno = errnoOf(error);
    return deleted;
}

bool removeIncompleteOutput(OutputStream& output) {
    if (output.removable == 0) return false;
    output.removable = 0;
    DWORD error = 0;
    HANDLE handle = openForDeleting(output.name.path, error);
    if (handle == nullptr) return false;
    bool removed = isRegularFile(identityOf(handle)) &&
                   sameFile(identityOf(handle), output.opened) && !isLink(handle) &&
                   markDeleted(handle);
    CloseHandle(handle);
    return removed;
}
