// The security descriptor and alternate data streams of a replaced file, set on its
// copy before the copy takes the name, so that a conversion changes no one's access.
#include "convert/windows/attributes.hpp"
#include "convert/windows/system.hpp"

#include <cwchar>

namespace {

bool isUnsupported(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The file's own path, to which a stream's name is added.
bool pathOf(HANDLE handle, wchar_t (&path)[1400]) {
    DWORD length = GetFinalPathNameByHandleW(handle, path, 1024, FILE_NAME_NORMALIZED);
    return length > 0 && length < 1024;
}

Result copyStream(const wchar_t* from, const wchar_t* to) {
    int in = -1, out = -1;
    UniqueHandle reading(CreateFileW(from, GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    Result copied = descriptorOf(std::move(reading), _O_RDONLY, in);
    if (copied) {
        UniqueHandle writing(
            CreateFileW(to, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        copied = descriptorOf(std::move(writing), _O_RDWR, out);
    }
    if (copied) copied = copyContent(in, out);
    if (out >= 0 && _close(out) != 0 && copied) copied = systemFailure(errno);
    if (in >= 0) _close(in);
    return copied;
}

// The copy aside is marked to go when closed, which keeps its streams from being
// opened: the mark is taken off while they are copied, and put back.
class Undeleted {
  public:
    explicit Undeleted(HANDLE handle) : handle_(handle) {}
    Undeleted(const Undeleted&) = delete;
    Undeleted& operator=(const Undeleted&) = delete;
    ~Undeleted() {
        if (cleared_) [[maybe_unused]]
            Result marked = setDeletion(handle_, true);
    }
    Result clear() {
        FILE_STANDARD_INFO standard{};
        if (!GetFileInformationByHandleEx(handle_, FileStandardInfo, &standard, sizeof standard) ||
            !standard.DeletePending)
            return succeeded;
        Result cleared = setDeletion(handle_, false);
        cleared_ = cleared.ok();
        return cleared;
    }

  private:
    HANDLE handle_;
    bool cleared_ = false;
};

} // namespace

Result keepSecurity(HANDLE from, HANDLE to, bool optional) {
    // As it is, inherited entries and the list's protection from its folder too: the
    // file keeps what it had, wherever those came from.
    constexpr SECURITY_INFORMATION which =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    alignas(SECURITY_DESCRIPTOR) unsigned char descriptor[65536];
    DWORD needed = 0;
    if (!GetKernelObjectSecurity(from, which, descriptor, sizeof descriptor, &needed)) {
        DWORD error = GetLastError();
        // A file system without them: the copy, beside it, has none either.
        if (isUnsupported(error) || optional) return succeeded;
        return refusal("its security descriptor cannot be read", errnoOf(error));
    }
    if (!SetKernelObjectSecurity(to, DACL_SECURITY_INFORMATION, descriptor) && !optional)
        return refusal("its access control list cannot be kept", errnoOf(GetLastError()));
    // Another owner and group only where the run holds the right to give them.
    SetKernelObjectSecurity(to, OWNER_SECURITY_INFORMATION, descriptor);
    SetKernelObjectSecurity(to, GROUP_SECURITY_INFORMATION, descriptor);
    return succeeded;
}

Result keepStreams(HANDLE from, HANDLE to, bool optional) {
    alignas(FILE_STREAM_INFO) unsigned char listing[65536];
    if (!GetFileInformationByHandleEx(from, FileStreamInfo, listing, sizeof listing)) {
        DWORD error = GetLastError();
        // No streams at all, or a file system without them.
        if (error == ERROR_HANDLE_EOF || isUnsupported(error) || optional) return succeeded;
        return refusal("its alternate data streams cannot be read", errnoOf(error));
    }
    wchar_t fromPath[1400], toPath[1400];
    bool named = false;
    Undeleted undeleted(to);
    for (std::size_t at = 0;;) {
        const auto* stream = reinterpret_cast<const FILE_STREAM_INFO*>(listing + at);
        std::size_t length = stream->StreamNameLength / sizeof(wchar_t);
        // The file's data itself is "::$DATA"; the others are ":name:$DATA".
        bool alternate = length > 7 && std::wcsncmp(stream->StreamName, L"::$DATA", 7) != 0;
        if (alternate && !named) {
            Result cleared = undeleted.clear();
            if (!cleared || !pathOf(from, fromPath) || !pathOf(to, toPath)) {
                if (optional) return succeeded;
                return refusal("its alternate data streams cannot be kept",
                               cleared ? ENAMETOOLONG : cleared.error);
            }
            named = true;
        }
        if (alternate && length < 300) {
            std::size_t fromEnd = std::wcslen(fromPath), toEnd = std::wcslen(toPath);
            std::wmemcpy(fromPath + fromEnd, stream->StreamName, length);
            fromPath[fromEnd + length] = L'\0';
            std::wmemcpy(toPath + toEnd, stream->StreamName, length);
            toPath[toEnd + length] = L'\0';
            Result copied = copyStream(fromPath, toPath);
            fromPath[fromEnd] = L'\0';
            toPath[toEnd] = L'\0';
            if (!copied && !optional)
                return refusal("its alternate data stream cannot be kept", copied.error);
        } else if (alternate && !optional) {
            return refusal("its alternate data stream cannot be kept", ENAMETOOLONG);
        }
        if (stream->NextEntryOffset == 0) return succeeded;
        at += stream->NextEntryOffset;
    }
}
