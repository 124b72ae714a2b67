// What a project's .editorconfig files say of a file's indentation, as the format's
// reference library (Debian's libeditorconfig) reads them: tabs, spaces, or nothing.
#pragma once

#include "base/result.hpp"

#include <cstddef>
#include <cstdint>

// Whether this build reads .editorconfig files at all: only where the library was found.
bool editorConfigBuilt();
// Why a build has none, in a few words.
const char* editorConfigAbsence();

enum class IndentStyle : unsigned char { unsaid, tabs, spaces };

struct Indentation {
    IndentStyle style = IndentStyle::unsaid;
    // With tabs, the spaces a tab stands for: indent_size, or tab_width where indent_size
    // is "tab" or not said, or 4 where neither is a whole number above 0.
    std::uint32_t spacesPerTab = 0;
};

inline constexpr std::size_t editorConfigPathCapacity = 8192;

// A reader's own room, so that one job's lookups share nothing with another's; what it
// holds stays from one lookup to the next.
struct EditorConfigReader {
    // Relative paths are read from here; openEditorConfig takes the working folder.
    char workingFolder[editorConfigPathCapacity] = "";
    char path[editorConfigPathCapacity] = "";         // the path as the library takes it
    char failure[editorConfigPathCapacity + 64] = ""; // why the last lookup failed
};

// Takes the working folder for the relative paths to come.
Result openEditorConfig(EditorConfigReader& reader);
// What the .editorconfig files in path's folder and those above it, up to one with
// root = true, say of the file path. The path is taken as written, relative to the
// reader's working folder unless it begins with '/', with "." and ".." read as names
// of the folders they stand for in it. A file among them that cannot be understood
// is a failure that names it and its line, in words the reader keeps.
Result readIndentation(EditorConfigReader& reader, const char* path, Indentation& found);
