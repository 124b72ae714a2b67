// The README's recipe for a whole tree, run as it stands: every file converted in
// place, however deep and whatever its name, across batches; a file that fails left
// as it was, named on standard error, and the status saying so.
#include "shell.hpp"
#include "support/files.hpp"
#include "support/reference_conversion.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string codeIn(const std::string& name) {
    return "def " + name + "():\n    if ready:\n        run()  # go\n\treturn\n";
}

TEST(TreeRecipe, ConvertsEveryFileInPlaceAndLeavesAFailedOneAsItWas) {
    std::string recipe = readmeBlock("tree recipe");
    ASSERT_NE(recipe, "");
    TemporaryFolder work;
    // The program on the PATH, with a fault for one file.
    std::filesystem::create_directory(work / "bin");
    writeFile(work / "bin/tabulose",
              "#!/bin/sh\nLD_PRELOAD=" + shellWord(FAULTS_LIBRARY) +
                  " ASAN_OPTIONS=verify_asan_link_order=0 TABULOSE_FAULT_FILE=broken.py"
                  " TABULOSE_FAULT=read:10 exec " +
                  shellWord(TABULOSE_PATH) + " \"$@\"\n");
    std::filesystem::permissions(work / "bin/tabulose", std::filesystem::perms::owner_all);

    std::string deep = "src";
    while (deep.size() <= 300)
        deep += "/a-folder-deep-in-the-tree";
    std::vector<std::string> files = {"src/top.py", deep + "/deep.py",
                                      "src/odd names/-d 'quoted' \"name\".py"};
    for (int i = 0; i < 150; ++i) // more than one batch
        files.push_back("src/many/file" + std::to_string(i) + ".py");
    for (const std::string& file : files) {
        std::filesystem::create_directories(std::filesystem::path(work / file).parent_path());
        writeFile(work / file, codeIn(std::to_string(file.size())));
    }
    writeFile(work / "src/many/broken.py", codeIn("broken"));
    writeFile(work / "src/many/notes.txt", codeIn("notes"));

    std::string inFolder =
        "cd " + shellWord(work.path) + " && PATH=" + shellWord(work / "bin") + ":\"$PATH\" && ";
    Shell run = shell(inFolder + recipe);
    EXPECT_EQ(run.status, 123) << run.output;
    EXPECT_NE(run.output.find("src/many/broken.py: left as it was\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("tabulose: broken.py: Input/output error"), std::string::npos)
        << run.output;
    EXPECT_EQ(readFile(work / "src/many/broken.py"), codeIn("broken"));
    EXPECT_EQ(readFile(work / "src/many/notes.txt"), codeIn("notes")) << "not a .py file";
    for (const std::string& file : files) {
        EXPECT_EQ(readFile(work / file),
                  referenceConvert(codeIn(std::to_string(file.size())), 4).output)
            << file;
    }
    EXPECT_EQ(shell("cd " + shellWord(work.path) + " && find src -name '*tabulose*'").output, "")
        << "no new file left behind";

    writeFile(work / "bin/tabulose", "#!/bin/sh\nexec " + shellWord(TABULOSE_PATH) + " \"$@\"\n");
    Shell again = shell(inFolder + recipe);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(readFile(work / "src/many/broken.py"), referenceConvert(codeIn("broken"), 4).output);
}

} // namespace
