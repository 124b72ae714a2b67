// Names for the system's calls, which take UTF-16: the program has every name in UTF-8.
#pragma once

#include <windows.h>

// The UTF-8 name in wide characters; false when it does not fit or is no UTF-8.
inline bool wideName(const char* name, wchar_t (&wide)[1024]) {
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, 1024) > 0;
}
