// Installing like a Unix tool: the install rules, the manual pages, the README's quick
// start, and a Debian package that lints clean and survives stripping.
#include "converts.hpp"
#include "driver/selfcheck.hpp"
#include "driver/settings.hpp"
#include "shell.hpp"
#include "support/expected_texts.hpp"
#include "support/reference_conversion.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace {

// Drives the build from outside: cmake, cpack, groff, dpkg and the installed programs run as
// separate processes, and the tests judge their exit status, their output and the files they
// leave. Some tests start from this finished build folder, others configure a fresh one from the
// sources. Wherever programs have been put in place, expectItConverts and expectBatchConverts then
// run them on real input. ASSERT guards steps that the rest of a test builds on; EXPECT lets it go
// on and report more.
const std::string buildFolder = TABULOSE_BUILD_DIR;

// Runs the installed tabulose-batch on a small tree of its own.
void expectBatchConverts(const std::string& installedProgram) {
    // The file lies one folder down, so only a recursive run reaches it, and "tree" is relative,
    // so the program has to run in the scratch folder. Eight spaces come back as two tabs, one for
    // each four.
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "tree/sub");
    writeFile(folder / "tree/sub/in.txt", "a        b\n");
    ProgramResult result = runProgram(installedProgram, {"-q", "-r", "tree"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "tree/sub/in.txt"), "a\t\tb\n");
}

// The build folder must be built before this runs: cmake --install copies what is there and
// compiles nothing.
TEST(Install, PutsTheProgramAndItsManualPageUnderThePrefix) {
    TemporaryFolder prefix;
    Shell install = shell(std::string(CMAKE_COMMAND) + " --install " + buildFolder + " --prefix " +
                          prefix.path);
    ASSERT_EQ(install.status, 0) << install.output;
    // The zsh completions go to site-functions here; the Debian package below has them in
    // vendor-completions instead.
    for (const char* file :
         {"share/man/man1/tabulose.1.gz", "share/doc/tabulose/copyright",
          "share/doc/tabulose/changelog.gz", "share/doc/tabulose/NEWS.gz",
          "share/bash-completion/completions/tabulose", "share/zsh/site-functions/_tabulose",
          "share/fish/vendor_completions.d/tabulose.fish", "share/man/man1/tabulose-batch.1.gz",
          "share/bash-completion/completions/tabulose-batch",
          "share/zsh/site-functions/_tabulose-batch",
          "share/fish/vendor_completions.d/tabulose-batch.fish"}) {
        EXPECT_TRUE(fileExists(prefix / file)) << file;
    }
    expectItConverts(prefix / "bin/tabulose");
    expectBatchConverts(prefix / "bin/tabulose-batch");
}

// The README's first command, from a copy of the sources: the program alone, built
// without the test packages, converts the sample; and its uninstall line removes
// every file that the install put down.
TEST(Install, BuildsTheProgramAloneAsTheQuickStartSaysAndUninstalls) {
    if (SANITIZED) GTEST_SKIP() << "once is enough, in the release build";
    std::string quickStart = readmeBlock("quick start");
    std::string uninstall = readmeBlock("uninstall");
    // Both blocks are checked before the slow copy and build, so an empty one fails at once.
    ASSERT_NE(quickStart, "");
    ASSERT_NE(uninstall, "");
    TemporaryFolder copy;
    // Without ./build and ./.git the quick start has to configure from nothing, and what it builds
    // lands in the copy, not in the source tree. The patterns begin with ./ because tar names the
    // members of "." that way.
    ASSERT_EQ(shell("tar -C " + shellWord(TABULOSE_SOURCE_DIR) +
                    " --exclude=./build --exclude=./.git -cf - . | tar -C " + shellWord(copy.path) +
                    " -xf -")
                  .status,
              0);
    Shell built = shell("cd " + shellWord(copy.path) + " && " + quickStart);
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_EQ(built.output.find("GTest"), std::string::npos) << "GoogleTest is not looked for";
    std::string sample = readFile(copy / "examples/indented.txt");
    // The quick start itself must have written this file; the test converts the sample a second
    // time with the reference converter, four spaces to a tab, and compares.
    EXPECT_EQ(readFile(copy / "build/program/indented.tabs"), referenceConvert(sample, 4).output);

    // A prefix with a folder of its own already, as /usr/local has share/man.
    TemporaryFolder prefix;
    std::filesystem::create_directories(prefix / "share/man");
    Shell install =
        shell(std::string(CMAKE_COMMAND) + " --install " + shellWord(copy / "build/program") +
              " --prefix " + shellWord(prefix.path));
    ASSERT_EQ(install.status, 0) << install.output;
    expectItConverts(prefix / "bin/tabulose");
    expectBatchConverts(prefix / "bin/tabulose-batch");
    // The test hands the uninstall line no prefix. It runs from the copy's root, like the quick
    // start, and has to follow the install above, whose files it takes away.
    Shell removed = shell("cd " + shellWord(copy.path) + " && " + uninstall);
    ASSERT_EQ(removed.status, 0) << removed.output;
    // find lists folders as well as files, so an empty bin left behind would fail too; -mindepth 1
    // leaves out the prefix itself and sort fixes the order. The two lines expected are the folder
    // made before the install.
    EXPECT_EQ(shell("cd " + shellWord(prefix.path) + " && find . -mindepth 1 | sort").output,
              "./share\n./share/man\n")
        << "left behind, or removed though there before";
}

// As a packager builds it: without the test packages, with the compiler's warnings as
// warnings, and with a test target that packaging tools call; with no build type
// given, a release build, optimised and self-checked.
TEST(Install, BuildsTheProgramAloneWithoutTheTestPackages) {
    if (SANITIZED) GTEST_SKIP() << "once is enough, in the release build";
    // One way to configure without tests: the option to pass, the message configure must print for
    // it, and whether to go on and build. A case with build false ends after its test target has
    // run.
    struct Case {
        const char* name;
        const char* option;
        const char* says;
        bool build;
    };
    const Case cases[] = {
        {"tests turned off", "-DTABULOSE_TESTS=OFF", "The tests are off (TABULOSE_TESTS is OFF)",
         true},
        {"no GoogleTest", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
         "The tests are off: GoogleTest was not found", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder build;
        Shell configure = shell(std::string(CMAKE_COMMAND) + " -S " + TABULOSE_SOURCE_DIR + " -B " +
                                build.path + " -G Ninja " + c.option);
        ASSERT_EQ(configure.status, 0) << configure.output;
        EXPECT_NE(configure.output.find(c.says), std::string::npos) << configure.output;
        // Only with the tests turned off is the package not looked for at all. In the other case
        // CMake is asked for it and made not to find it, so its name may well appear.
        if (std::string(c.option) == "-DTABULOSE_TESTS=OFF") {
            EXPECT_EQ(configure.output.find("GTest"), std::string::npos)
                << "GoogleTest is not looked for";
        }
        // Called before the full build below, so the target has to succeed although there are no
        // tests to run.
        Shell tested =
            shell(std::string(CMAKE_COMMAND) + " --build " + build.path + " --target test");
        EXPECT_EQ(tested.status, 0) << tested.output;
        if (!c.build) continue;
        Shell built = shell(std::string(CMAKE_COMMAND) + " --build " + build.path);
        ASSERT_EQ(built.status, 0) << built.output;
        expectItConverts(build / "tabulose");
        expectBatchConverts(build / "tabulose-batch");
        // The compile commands show the flags the compiler really gets, whatever the configure
        // output says.
        const std::string commands = readFile(build / "compile_commands.json");
        EXPECT_EQ(commands.find("-Werror"), std::string::npos)
            << "a newer compiler's new warning does not break the build";
        EXPECT_NE(configure.output.find("Build type: Release, as none was given"),
                  std::string::npos);
        // These are CMake's own Release flags for GCC and Clang; the configure line above passes
        // no build type, so they can only come from the default.
        EXPECT_NE(commands.find(" -O3 -DNDEBUG "), std::string::npos) << "optimised";
        EXPECT_EQ(checkStampedFile((build / "tabulose").c_str()), FileCheck::intact);
        // Configure says which lines a distributor may set, and shows the four the
        // program prints.
        const std::string said = "-- Contact block (TABULOSE_AUTHOR_NAME, _STREET, _CITY and "
                                 "_PHONE set its lines):\n";
        std::size_t at = configure.output.find(said);
        ASSERT_NE(at, std::string::npos) << configure.output;
        std::string lines[4];
        std::istringstream shown(configure.output.substr(at + said.size()));
        // CMake puts "-- " before a status message and the block is indented by two more, so five
        // characters go: "--   Name" becomes "Name". rfind with position 0 tests the beginning
        // only. If the output ends early, line stays empty and the assertion stops the test.
        for (std::string& line : lines) {
            std::getline(shown, line);
            ASSERT_EQ(line.rfind("--   ", 0), 0u) << line;
            line.erase(0, 5);
        }
        TemporaryFolder folder;
        writeFile(folder / "in.txt", "x\n");
        ProgramResult run =
            runProgram(build / "tabulose", {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
        // Compared with what configure said and not with authorContactLines, which belong to the
        // build these tests are part of. A blank line separates the third line from the fourth.
        EXPECT_TRUE(run.out.ends_with(questionLines + lines[0] + "\n" + lines[1] + "\n" + lines[2] +
                                      "\n\n" + lines[3] + "\n\n"))
            << run.out;
    }
}

TEST(Install, HasAManualPageThatRendersWithoutAWarning) {
    std::string page = buildFolder + "/man/tabulose.1";
    // -z drops the formatted page and -ww turns on all warnings, so what is left in the output is
    // groff's complaints.
    Shell lint = shell("groff -man -ww -z " + page);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "") << "groff warns";
    std::string text = readFile(page);
    // In step with the program's options: each letter has its entry, and every entry
    // is one of its letters.
    std::string options = text.substr(text.find("\n.SH OPTIONS\n"));
    // The text begins with its own heading, so the search for the next one starts at 1; from 0 it
    // would find that heading and leave nothing.
    options = options.substr(0, options.find("\n.SH ", 1));
    std::string letters = optionLetters;
    for (char letter : letters) {
        // In a getopt string a colon says that the letter before it takes an argument; it is no
        // option itself.
        if (letter == ':') continue;
        EXPECT_NE(options.find(std::string("\\-") + letter), std::string::npos) << letter;
    }
    // Matches a .TP line followed by .B, .BI or .BR and an escaped hyphen, and captures the one
    // character after it: ".BR \-S" gives S. The iterators below point into options, which must
    // stay unchanged during the loop.
    std::regex entry("\n\\.TP\n\\.B[IR]? \\\\-(.)");
    for (auto found = std::sregex_iterator(options.begin(), options.end(), entry);
         found != std::sregex_iterator(); ++found)
        EXPECT_NE(letters.find((*found)[1].str()), std::string::npos) << (*found)[0].str();
    EXPECT_NE(text.find(authorContactLines[0]), std::string::npos)
        << "the contact lines of this build";
    // The quotes are part of the search, so the version has to end where it should: 5.0 does not
    // match a page that says 5.0.1.
    EXPECT_NE(text.find("\"Tabulose " TABULOSE_VERSION "\""), std::string::npos);
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "ENVIRONMENT",
          "NOTES", "EXAMPLES", "SEE ALSO", "AUTHOR", "COPYRIGHT"}) {
        EXPECT_NE(text.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
    }
}

// tabulose-batch's page: it renders cleanly, carries this build's lines, and names every
// option that --help names.
TEST(Install, HasABatchManualPageThatNamesEveryOption) {
    std::string page = buildFolder + "/man/tabulose-batch.1";
    Shell lint = shell("groff -man -ww -z " + page);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "") << "groff warns";
    std::string text = readFile(page);
    EXPECT_NE(text.find(authorContactLines[0]), std::string::npos);
    EXPECT_NE(text.find("\"Tabulose " TABULOSE_VERSION "\""), std::string::npos);
    ProgramResult help = runProgram(BATCH_PATH, {"--help"}, buildFolder);
    // The names come from the program's own help, so a new option there fails this test until the
    // page has it.
    std::regex option("--([a-z-]+)");
    for (auto found = std::sregex_iterator(help.out.begin(), help.out.end(), option);
         found != std::sregex_iterator(); ++found) {
        std::string name = (*found)[1].str();
        // The page writes a hyphen as \-, so a name a-b is looked for as a\-b. A backslash means
        // nothing special in the replacement text of regex_replace.
        std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
        EXPECT_NE(text.find("\\-\\-" + escaped), std::string::npos) << "--" << name;
    }
}

TEST(Install, MakesADebianPackageThatInstallsAndRuns) {
    if (shell("command -v dpkg-deb && command -v dpkg-shlibdeps").status != 0)
        GTEST_SKIP() << "not a Debian system";
    if (SANITIZED) GTEST_SKIP() << "a sanitizer build needs the sanitizers' libraries";
    TemporaryFolder work;
    // cpack reads its configuration from the folder it runs in, hence the cd; -B sends the package
    // to the scratch folder.
    Shell pack = shell("cd " + buildFolder + " && " + CPACK_COMMAND + " -G DEB -B " + work.path);
    ASSERT_EQ(pack.status, 0) << pack.output;
    // Debian's usual form, name_version_architecture: on amd64 it ends in _amd64.deb.
    std::string deb =
        work / "tabulose_" TABULOSE_VERSION "_" + shell("dpkg --print-architecture").output;
    deb.pop_back(); // the line end
    deb += ".deb";
    ASSERT_TRUE(fileExists(deb)) << pack.output;
    // Asked for one field, dpkg-deb prints its value alone. Only the first line is kept, which
    // drops the line end and the long part of a description.
    auto field = [&](const std::string& name) {
        std::string value = shell("dpkg-deb -f " + deb + " " + name).output;
        return value.substr(0, value.find('\n'));
    };
    EXPECT_EQ(field("Package"), "tabulose");
    EXPECT_EQ(field("Version"), TABULOSE_VERSION);
    EXPECT_FALSE(field("Architecture").empty());
    EXPECT_FALSE(field("Description").empty());
    EXPECT_NE(field("Maintainer").find('<'), std::string::npos) << "a name and an address";
    std::string depends = field("Depends");
    // The space after libc6 leaves room for a version, as in "libc6 (>= 2.34)". At position 0 and
    // with no comma after it, it is the only dependency.
    EXPECT_EQ(depends.find("libc6 "), 0u) << depends;
    EXPECT_EQ(depends.find(','), std::string::npos) << "nothing beyond the C library: " << depends;

    // A scratch root that knows the C library this system has installed.
    std::string root = work / "root";
    // With --root, dpkg keeps its database under that root. Without libc6 in the status file
    // there, the package's dependency would not be met.
    std::filesystem::create_directories(root + "/var/lib/dpkg/info");
    std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
    ASSERT_EQ(shell("dpkg-query -s libc6 >" + root + "/var/lib/dpkg/status").status, 0);
    for (const char* package : {"libc6"}) {
        // The list file must carry the name as dpkg writes it, which may include the architecture,
        // as in libc6:amd64. Without the file dpkg warns that the files list is missing, and the
        // check for "warning" below would fail; an empty one is enough. The single quotes keep sh
        // from expanding ${binary:Package}.
        std::string name =
            shell("dpkg-query -W -f '${binary:Package}' " + std::string(package)).output;
        std::string list = root + "/var/lib/dpkg/info/";
        list += name;
        list += ".list";
        writeFile(list, "");
    }
    Shell install = shell("dpkg --root=" + root + " -i " + deb);
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_EQ(install.output.find("warning"), std::string::npos) << install.output;
    for (const char* file :
         {"usr/share/man/man1/tabulose.1.gz", "usr/share/doc/tabulose/copyright",
          "usr/share/doc/tabulose/NEWS.gz", "usr/share/bash-completion/completions/tabulose",
          "usr/share/zsh/vendor-completions/_tabulose",
          "usr/share/fish/vendor_completions.d/tabulose.fish",
          "usr/share/man/man1/tabulose-batch.1.gz",
          "usr/share/bash-completion/completions/tabulose-batch",
          "usr/share/zsh/vendor-completions/_tabulose-batch",
          "usr/share/fish/vendor_completions.d/tabulose-batch.fish"}) {
        EXPECT_TRUE(fileExists(root + "/" + file)) << file;
    }
    expectItConverts(root + "/usr/bin/tabulose");
    expectBatchConverts(root + "/usr/bin/tabulose-batch");

    if (shell("command -v lintian").status == 0) {
        // In a scratch folder of its own: lintian leaves a file of its in the one it uses.
        Shell lint = shell("TMPDIR=" + work.path + " lintian --pedantic " + deb);
        std::string lines = "\n" + lint.output; // the first line is a line too
        // Errors and warnings fail the test; the P: lines that --pedantic adds do not.
        EXPECT_EQ(lines.find("\nE: "), std::string::npos) << lint.output;
        EXPECT_EQ(lines.find("\nW: "), std::string::npos) << lint.output;
    }

    // A distribution strips what it installs, as dh_strip does: it runs as it was.
    std::string program = root + "/usr/bin/tabulose";
    // strip rewrites the file in place, so the unstripped program had to be tried before this.
    // Each later run of tabulose in this test is of the stripped one.
    ASSERT_EQ(
        shell("strip --remove-section=.comment --remove-section=.note --strip-unneeded " + program)
            .status,
        0);
    expectItConverts(program);

    // One version in every part, after the last release for dpkg while unreleased.
    std::string batchVersion =
        runProgram(root + "/usr/bin/tabulose-batch", {"--version"}, work.path).out;
    EXPECT_EQ(batchVersion.substr(0, batchVersion.find('\n')),
              "tabulose-batch (Tabulose) " TABULOSE_VERSION);
    std::string docs = root + "/usr/share/doc/tabulose/";
    EXPECT_EQ(shell("zcat " + docs + "changelog.gz | head -n 1").output,
              "tabulose (" TABULOSE_VERSION ") unstable; urgency=low\n");
    // The third line must begin with the version, and the bracket after it keeps 5.0 from matching
    // a heading for 5.0.1.
    EXPECT_EQ(shell("zcat " + docs + "NEWS.gz | sed -n 3p")
                  .output.rfind("Version " TABULOSE_VERSION " (", 0),
              0u)
        << "the first heading of the release notes";
    // Equal versions are skipped because "gt" is false for them. dpkg gives its answer as the exit
    // status, 0 for true; by its rules 5.1~a sorts after 5.0 but before 5.1.
    if (std::string(TABULOSE_VERSION) != TABULOSE_RELEASED_VERSION) {
        EXPECT_EQ(
            shell("dpkg --compare-versions " TABULOSE_VERSION " gt " TABULOSE_RELEASED_VERSION)
                .status,
            0)
            << "sorts after the release";
    }
    // Its contact lines, as the manual pages have them.
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "a    b\n");
    ProgramResult run = runProgram(root + "/usr/bin/tabulose",
                                   {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
    // contactBlock() fits here, unlike in the fresh builds above, because the package was made
    // from this build folder.
    EXPECT_TRUE(run.out.ends_with(contactBlock())) << run.out;
}

} // namespace
