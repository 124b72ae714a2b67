// Holds a file open as another program would that lets no one else in, until its
// standard input ends: says "held" once it has the file, so that a test waits for that
// and nothing else.
//   hold_file.exe FILE
#include <cstdio>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

int main() {
    int argumentCount = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &argumentCount);
    if (arguments == nullptr || argumentCount != 2) return 2;
    HANDLE held = CreateFileW(arguments[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    char rest[256];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), rest, sizeof rest, &got, nullptr) && got > 0) {
    }
    CloseHandle(held);
    return 0;
}
