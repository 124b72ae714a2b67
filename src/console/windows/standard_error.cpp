// Standard error on Windows: WriteFile until everything is written or it fails.
#include "console/standard_error.hpp"

#include <windows.h>

void writeToStandardError(const char* bytes, std::size_t count) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    while (count > 0) {
        DWORD done = 0;
        if (!WriteFile(error, bytes, static_cast<DWORD>(count), &done, nullptr) || done == 0)
            return;
        bytes += done;
        count -= done;
    }
}
