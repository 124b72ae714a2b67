// What death tests can see of a dying child, which differs between the systems: where
// they fork, the child shares the parent's files and its standard error comes as it
// was written; on Windows the child is a new process whose standard error is read as
// text, so that a CR LF arrives as LF.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline constexpr bool deathTestsFork =
#if defined(GTEST_OS_WINDOWS)
    false;
#else
    true;
#endif

// A pattern for a whole message ending in CR LF, as the death test will see it.
inline std::string endedLine(const std::string& text) {
    return "^" + text + (deathTestsFork ? "\r\n$" : "\n$");
}
