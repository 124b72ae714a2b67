// What became of one file or folder: the outcome and its reason, as the jobs and the
// walk find it and the report and the summary count it.
#pragma once

#include "base/result.hpp"

#include <cstdint>

enum class Outcome : unsigned char { converted, unchanged, skipped, failed, interrupted };

enum class SkipReason : unsigned char {
    binary,
    symbolicLink,
    hardLinks,
    notRegular,
    folder,
    otherFileSystem,
    loop,
    leftover,   // a hidden copy that an interrupted run left
    noTabsSaid, // its .editorconfig asks for spaces, or says nothing of tabs
};
inline constexpr int skipReasonCount = 9;

struct FileResult {
    Outcome outcome = Outcome::unchanged;
    SkipReason skip = SkipReason::binary;
    const char* context = nullptr; // of a failure, such as "not converted"
    Result failure = succeeded;
    std::uint64_t bytesChanged = 0; // 3 for each tab, as tabulose counts them
};

inline FileResult skippedBecause(SkipReason reason) {
    FileResult result;
    result.outcome = Outcome::skipped;
    result.skip = reason;
    return result;
}

inline FileResult interrupted() {
    FileResult result;
    result.outcome = Outcome::interrupted;
    return result;
}

inline FileResult failedWith(const char* context, Result failure) {
    FileResult result;
    result.outcome = Outcome::failed;
    result.context = context;
    result.failure = failure;
    return result;
}

// The reason as the line on standard error gives it, after "skipped: ".
const char* skipText(SkipReason reason);
// The reason as the summary counts it, for one and for several.
const char* skipCountText(SkipReason reason, std::uint64_t count);
