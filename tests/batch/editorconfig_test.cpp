// What .editorconfig files say of each file of a small tree, through the reader:
// nested files, root = true, globs with **, {a,b} and [...], a section that changes
// indent_size, indent_style = space, nothing said, a file that cannot be understood,
// and paths written in every way.
#include "batch/editorconfig.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// libeditorconfig 0.12.6 loses the properties it had read when it meets a line it cannot
// understand, a few hundred bytes each time: the sanitizer's leak check passes over its
// own allocations, in its shared library or linked in. A hook the sanitizer looks for,
// by its name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libeditorconfig.so\nleak:array_editorconfig_name_value_add\n";
}

namespace {

// The tree's .editorconfig files: the top one ends the search, sub/ refines it, and
// sub/inner/ is a root of its own.
void makeTree(const TemporaryFolder& tree) {
    std::filesystem::create_directories(tree / "sub/inner");
    std::filesystem::create_directories(tree / "x/y/deep");
    std::filesystem::create_directories(tree / "lib");
    std::filesystem::create_directories(tree / "broken");
    writeFile(tree / ".editorconfig", "root = true\n"
                                      "\n"
                                      "[*]\n"
                                      "indent_style = tab\n"
                                      "\n"
                                      "# Python is indented with spaces.\n"
                                      "[*.py]\n"
                                      "indent_style = space\n"
                                      "indent_size = 4\n"
                                      "\n"
                                      "[**/deep/*.c]\n"
                                      "indent_size = 8\n"
                                      "\n"
                                      "[{Makefile,*.mk}]\n"
                                      "indent_size = tab\n"
                                      "tab_width = 2\n"
                                      "\n"
                                      "[lib/*.[ch]]\n"
                                      "indent_size = 3\n"
                                      "\n"
                                      "[*.s]\n"
                                      "tab_width = 6\n"
                                      "\n"
                                      "[*.go]\n"
                                      "indent_size = tab\n"
                                      "\n"
                                      "[*.z]\n"
                                      "indent_size = 0\n"
                                      "\n"
                                      "[*.q]\n"
                                      "indent_size = wide\n"
                                      "tab_width = 5\n"
                                      "\n"
                                      "[*.md]\n"
                                      "indent_style = unset\n");
    writeFile(tree / "sub/.editorconfig", "[*.c]\r\n"
                                          "indent_size = 2\r\n"
                                          "[*.txt]\r\n"
                                          "INDENT_STYLE = Space\r\n");
    writeFile(tree / "sub/inner/.editorconfig", "root = true\n"
                                                "[*.c]\n"
                                                "indent_style = tab\n");
    writeFile(tree / "broken/.editorconfig", "[*]\n"
                                             "indent_style = tab\n"
                                             "this is no property\n");
}

std::unique_ptr<EditorConfigReader> readerIn(const std::string& folder) {
    auto reader = std::make_unique<EditorConfigReader>();
    std::snprintf(reader->workingFolder, sizeof reader->workingFolder, "%s", folder.c_str());
    return reader;
}

std::string describe(const Indentation& found) {
    switch (found.style) {
    case IndentStyle::unsaid:
        return "unsaid";
    case IndentStyle::spaces:
        return "spaces";
    case IndentStyle::tabs:
        return "tabs " + std::to_string(found.spacesPerTab);
    }
    return "?";
}

TEST(EditorConfig, SaysForEachFileWhatItsFilesSay) {
    if (!editorConfigBuilt()) GTEST_SKIP() << "this build reads no .editorconfig files";
    TemporaryFolder tree;
    makeTree(tree);
    auto reader = readerIn(tree.path);
    const std::pair<const char*, const char*> rows[] = {
        {"a.c", "tabs 4"},              // [*] says tab, nothing says how wide
        {"a.py", "spaces"},             // a later section overrides
        {"x/y/deep/a.c", "tabs 8"},     // ** across folders
        {"deep/a.c", "tabs 8"},         // and for no folder at all
        {"x/deep/a.h", "tabs 4"},       // the section's glob is for .c files
        {"Makefile", "tabs 2"},         // {a,b}, indent_size = tab with tab_width
        {"rules.mk", "tabs 2"},         //
        {"lib/a.h", "tabs 3"},          // [ch]
        {"lib/a.c", "tabs 3"},          //
        {"lib/a.x", "tabs 4"},          //
        {"a.s", "tabs 6"},              // tab_width alone
        {"a.go", "tabs 4"},             // indent_size = tab without tab_width
        {"a.z", "tabs 4"},              // an indent_size of 0 is passed over
        {"a.q", "tabs 5"},              // and one that is no number, for tab_width
        {"doc.md", "unsaid"},           // unset
        {"sub/a.c", "tabs 2"},          // the nested file changes indent_size
        {"sub/a.py", "spaces"},         // and leaves the rest to the one above
        {"sub/notes.txt", "spaces"},    // names and values in any case, CR LF
        {"sub/inner/b.c", "tabs 4"},    // root = true: the files above are not read
        {"sub/inner/b.h", "unsaid"},    // so nothing is said of this one
        {"./sub/../a.py", "spaces"},    // paths written in other ways
        {"sub//inner/./b.h", "unsaid"}, //
    };
    for (const auto& [path, expected] : rows) {
        Indentation found;
        Result read = readIndentation(*reader, path, found);
        EXPECT_TRUE(read.ok()) << path << ": " << (read.what != nullptr ? read.what : "");
        EXPECT_EQ(describe(found), expected) << path;
    }
    // The library is given the path made whole.
    Indentation found;
    ASSERT_TRUE(readIndentation(*reader, "./sub/..//a.py", found).ok());
    EXPECT_EQ(std::string(reader->path), tree / "a.py");
    // An absolute path is not read from the working folder, and ".." goes no higher
    // than the root.
    auto elsewhere = readerIn("/nowhere");
    ASSERT_TRUE(readIndentation(*elsewhere, (tree / "sub/a.c").c_str(), found).ok());
    EXPECT_EQ(describe(found), "tabs 2");
    std::string climbing = "../../.." + tree.path + "/a.py";
    ASSERT_TRUE(readIndentation(*elsewhere, climbing.c_str(), found).ok());
    EXPECT_EQ(describe(found), "spaces");
}

TEST(EditorConfig, AFileThatCannotBeUnderstoodIsAFailureThatNamesIt) {
    if (!editorConfigBuilt()) GTEST_SKIP() << "this build reads no .editorconfig files";
    TemporaryFolder tree;
    makeTree(tree);
    auto reader = readerIn(tree.path);
    Indentation found;
    Result read = readIndentation(*reader, "broken/a.c", found);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(std::string(read.what), tree / "broken/.editorconfig" + ": line 3 is not understood");
    EXPECT_EQ(describe(found), "unsaid");
    // The reader goes on with the next file.
    ASSERT_TRUE(readIndentation(*reader, "a.py", found).ok());
    EXPECT_EQ(describe(found), "spaces");
}

TEST(EditorConfig, ReadsRelativePathsFromTheWorkingFolder) {
    if (!editorConfigBuilt()) GTEST_SKIP() << "this build reads no .editorconfig files";
    auto reader = std::make_unique<EditorConfigReader>();
    ASSERT_TRUE(openEditorConfig(*reader).ok());
    EXPECT_EQ(std::string(reader->workingFolder), std::filesystem::current_path().string());
    // A path too long for the reader's room is refused, not cut.
    std::string deep(editorConfigPathCapacity, 'a');
    Indentation found;
    EXPECT_EQ(readIndentation(*reader, deep.c_str(), found).error, ENAMETOOLONG);
}

TEST(EditorConfig, ABuildWithoutTheLibrarySaysSoAtEveryLookup) {
    if (editorConfigBuilt()) GTEST_SKIP() << "this build reads .editorconfig files";
    auto reader = std::make_unique<EditorConfigReader>();
    EXPECT_FALSE(openEditorConfig(*reader).ok());
    Indentation found;
    Result read = readIndentation(*reader, "a.c", found);
    EXPECT_STREQ(read.what, "this build reads no .editorconfig files");
    EXPECT_EQ(describe(found), "unsaid");
}

} // namespace
