// What Windows tells others of a program file: its properties, as Explorer shows
// them, and its manifest, as the loader reads it.
//   resources FILE
// Prints "Name: value" for the version and each property, then the manifest.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts to UTF-8 in two passes: the first call only measures, the second fills the buffer. With
// the default length of -1 the measured size counts the terminating zero, so L"FileVersion" gives
// 12 bytes and ends as 11; with an explicit length nothing is cut off.
std::string narrow(const wchar_t* text, int length = -1) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    if (length < 0 && !result.empty()) result.pop_back(); // the terminating zero
    return result;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count != 2) {
        std::fprintf(stderr, "usage: resources FILE\n");
        return 2;
    }
    const wchar_t* file = arguments[1];

    // A size of 0 means no version data could be found; the test below then stops before reading
    // into the empty vector.
    DWORD size = GetFileVersionInfoSizeW(file, nullptr);
    std::vector<unsigned char> info(size);
    if (size == 0 || !GetFileVersionInfoW(file, 0, size, info.data())) {
        std::printf("no properties\n");
    } else {
        // Points into info, as value does below, so the buffer must outlive both.
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        // Each DWORD packs two parts, high word first: 0x00010002 in dwFileVersionMS prints as
        // 1.2.
        if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
            std::printf("Version: %u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                        unsigned{LOWORD(fixed->dwFileVersionMS)},
                        unsigned{HIWORD(fixed->dwFileVersionLS)},
                        unsigned{LOWORD(fixed->dwFileVersionLS)});
        for (const wchar_t* name :
             {L"ProductName", L"ProductVersion", L"FileDescription", L"FileVersion",
              L"LegalCopyright", L"CompanyName", L"InternalName", L"OriginalFilename"}) {
            // Strings stored under another language and code page key are not found, and their
            // names are left out of the output.
            std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
            wchar_t* value = nullptr;
            if (VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value),
                               &length) &&
                length > 0)
                std::printf("%s: %s\n", narrow(name).c_str(), narrow(value).c_str());
        }
    }

    // Mapped as data, the file runs none of its code and may be built for another architecture.
    HMODULE module =
        LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // The manifest of an executable: resource 1 of type 24 (RT_MANIFEST).
    HRSRC manifest = module != nullptr
                         ? FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))
                         : nullptr;
    if (manifest == nullptr) {
        std::printf("no manifest\n");
        return 0;
    }
    // The resource has no terminating zero, so its size bounds the write.
    const char* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    std::fwrite(text, 1, SizeofResource(module, manifest), stdout);
    return 0;
}
