// The words for each reason a file is skipped, on its line and in the summary.
#include "batch/outcome.hpp"

// Both functions map a reason to fixed text through a switch without a default, so a reason added
// to the enum needs a case in each, or its text comes out empty.
const char* skipText(SkipReason reason) {
    switch (reason) {
    case SkipReason::binary:
        return "binary file (it holds a NUL byte)";
    case SkipReason::symbolicLink:
        return "symbolic link";
    case SkipReason::hardLinks:
        return "several hard links";
    case SkipReason::notRegular:
        return "not a regular file";
    case SkipReason::folder:
        return "folder (convert what it holds with -r)";
    case SkipReason::otherFileSystem:
        return "on another file system";
    case SkipReason::loop:
        return "leads back to a folder above it";
    case SkipReason::leftover:
        return "left by an interrupted run";
    case SkipReason::noTabsSaid:
        return "its .editorconfig asks for no tabs";
    }
    // Reached only by a value that is none of the cases above.
    return "";
}

// The count only picks between singular and plural and is not part of the text: symbolicLink gives
// "symbolic link" for 1, "symbolic links" for 0 or 2.
const char* skipCountText(SkipReason reason, std::uint64_t count) {
    bool one = count == 1;
    switch (reason) {
    case SkipReason::binary:
        // A wording that fits any number, such as this one, leaves the count aside.
        return "binary";
    case SkipReason::symbolicLink:
        return one ? "symbolic link" : "symbolic links";
    case SkipReason::hardLinks:
        return "with several hard links";
    case SkipReason::notRegular:
        return "not regular";
    case SkipReason::folder:
        return one ? "folder" : "folders";
    case SkipReason::otherFileSystem:
        return "on another file system";
    case SkipReason::loop:
        return one ? "link loop" : "link loops";
    case SkipReason::leftover:
        return one ? "left by an interrupted run" : "left by interrupted runs";
    case SkipReason::noTabsSaid:
        return "without tabs in .editorconfig";
    }
    return "";
}
