// For the tests under Wine: runs a program in this console, set up as a user's may be,
// and says afterwards what the console was left with.
//   console_state REPORT CODEPAGE ATTRIBUTE PROGRAM [ARGUMENT...]
// Sets the output code page (a number, 0 to leave it) and the text attribute (hex, or
// "-" to leave it), runs PROGRAM with its arguments and waits for it, then writes to
// the file REPORT one line: "codepage=N attribute=XXXX cursor=SIZE,VISIBLE". Ends
// with the program's status. Ctrl-C is left to the program.
#include <cstdio>
#include <cwchar>
#include <string>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

BOOL WINAPI leaveItToTheProgram(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

std::wstring quoted(const wchar_t* argument) {
    std::wstring word = argument;
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    for (wchar_t c : word)
        out += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    return out + L"\"";
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 5) {
        std::fputs("usage: console_state REPORT CODEPAGE ATTRIBUTE PROGRAM [ARGUMENT...]\n",
                   stderr);
        return 2;
    }
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    UINT codePage = static_cast<UINT>(std::wcstoul(arguments[2], nullptr, 10));
    if (codePage != 0) SetConsoleOutputCP(codePage);
    if (std::wcscmp(arguments[3], L"-") != 0)
        SetConsoleTextAttribute(console,
                                static_cast<WORD>(std::wcstoul(arguments[3], nullptr, 16)));
    SetConsoleCtrlHandler(leaveItToTheProgram, TRUE);

    std::wstring command;
    for (int i = 4; i < count; ++i)
        command += (i > 4 ? L" " : L"") + quoted(arguments[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "console_state: cannot run the program (%lu)\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console, &info);
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(console, &cursor);
    FILE* report = _wfopen(arguments[1], L"wb");
    if (report == nullptr) return 2;
    std::fprintf(report, "codepage=%u attribute=%04X cursor=%lu,%d\n", GetConsoleOutputCP(),
                 info.wAttributes, cursor.dwSize, cursor.bVisible ? 1 : 0);
    std::fclose(report);
    return static_cast<int>(status);
}
