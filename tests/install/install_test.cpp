// Installing like a Unix tool: the install rules, the manual page, the completion, the
// program-only build, and a Debian package that lints clean and survives stripping.
#include "driver/texts.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

namespace {

const std::string buildFolder = TABULOSE_BUILD_DIR;

struct Shell {
    int status;
    std::string output; // standard output and standard error
};

Shell shell(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, got);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Runs the installed program on a small file in a folder of its own.
void expectItConverts(const std::string& installedProgram) {
    TemporaryFolder folder;
    writeFile(folder / "in.txt", "a        b\n");
    ProgramResult result =
        runProgram(installedProgram, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "out.txt"), "a\t\tb\n");
}

// Runs the installed tabulose-batch on a small tree of its own.
void expectBatchConverts(const std::string& installedProgram) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "tree/sub");
    writeFile(folder / "tree/sub/in.txt", "a        b\n");
    ProgramResult result = runProgram(installedProgram, {"-q", "-r", "tree"}, folder.path);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "tree/sub/in.txt"), "a\t\tb\n");
}

TEST(Install, PutsTheProgramAndItsManualPageUnderThePrefix) {
    TemporaryFolder prefix;
    Shell install = shell(std::string(CMAKE_COMMAND) + " --install " + buildFolder + " --prefix " +
                          prefix.path);
    ASSERT_EQ(install.status, 0) << install.output;
    for (const char* file :
         {"share/man/man1/tabulose.1.gz", "share/doc/tabulose/copyright",
          "share/doc/tabulose/changelog.gz", "share/bash-completion/completions/tabulose",
          "share/man/man1/tabulose-batch.1.gz",
          "share/bash-completion/completions/tabulose-batch"}) {
        EXPECT_TRUE(fileExists(prefix / file)) << file;
    }
    expectItConverts(prefix / "bin/tabulose");
    expectBatchConverts(prefix / "bin/tabulose-batch");
}

// What bash offers for the last of the words typed so far; a word may be empty.
std::string completions(const std::string& folder, const std::vector<std::string>& words) {
    const bool batch = words.front() == "tabulose-batch";
    std::string script = "source '" + std::string(TABULOSE_SOURCE_DIR) + "/packaging/" +
                         words.front() + ".bash-completion'\n" +
                         "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); " +
                         (batch ? "_tabulose_batch" : "_tabulose") +
                         "\n"
                         "printf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
    TemporaryFolder scripts;
    writeFile(scripts / "complete.sh", script);
    std::string command = "cd " + folder + " && bash " + scripts / "complete.sh";
    for (const std::string& word : words)
        command += " '" + word + "'";
    return shell(command).output;
}

TEST(Install, CompletesTheOptionsAndTheNamesAfterIAndO) {
    TemporaryFolder folder;
    for (const char* name : {"example.txt", "exit.log", "other.txt"})
        writeFile(folder / name, "");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"tabulose", "-"}, "-D\n-I\n-K\n-O\n-S\n-T\n-d\n-i\n-k\n-o\n-s\n-t\n"},
        {{"tabulose", "-I", "ex"}, "example.txt\nexit.log\n"},
        {{"tabulose", "-S", "-o", "ot"}, "other.txt\n"},
        {{"tabulose", "-Iex"}, "-Iexample.txt\n-Iexit.log\n"},
        {{"tabulose", "-SKoot"}, "-SKoother.txt\n"},
        {{"tabulose", "-SKI", ""}, "example.txt\nexit.log\nother.txt\n"},
        {{"tabulose", "-D", "ex"}, "\n"},
        {{"tabulose", "-Iexample.txt", "ex"}, "\n"},
    };
    for (const auto& [words, offered] : cases) {
        EXPECT_EQ(completions(folder.path, words), offered) << testing::PrintToString(words);
    }
}

TEST(Install, CompletesTheBatchProgramsOptionsAndPaths) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "src");
    writeFile(folder / "setup.py", "");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"tabulose-batch", "--re"}, "--recursive\n"},
        {{"tabulose-batch", "--inc"}, "--include=\n"},
        {{"tabulose-batch", "-r", "s"}, "setup.py\nsrc\n"},
        {{"tabulose-batch", "-j", "s"}, "\n"},
        {{"tabulose-batch", "--exclude", ""}, "\n"},
    };
    for (const auto& [words, offered] : cases) {
        EXPECT_EQ(completions(folder.path, words), offered) << testing::PrintToString(words);
    }
}

TEST(Install, BuildsTheProgramAloneWithoutTheTestPackages) {
    if (SANITIZED) GTEST_SKIP() << "once is enough, in the release build";
    TemporaryFolder build;
    Shell configure =
        shell(std::string(CMAKE_COMMAND) + " -S " + TABULOSE_SOURCE_DIR + " -B " + build.path +
              " -G Ninja -DCMAKE_BUILD_TYPE=Release -DTABULOSE_TESTS=OFF");
    ASSERT_EQ(configure.status, 0) << configure.output;
    EXPECT_EQ(configure.output.find("GTest"), std::string::npos) << "GoogleTest is not looked for";
    Shell built = shell(std::string(CMAKE_COMMAND) + " --build " + build.path);
    ASSERT_EQ(built.status, 0) << built.output;
    expectItConverts(build / "tabulose");
    expectBatchConverts(build / "tabulose-batch");
}

TEST(Install, HasManualPagesThatRenderWithoutAWarning) {
    for (const char* name : {"tabulose.1", "tabulose-batch.1"}) {
        Shell lint = shell("groff -man -ww -z " + buildFolder + "/man/" + name);
        EXPECT_EQ(lint.status, 0) << name;
        EXPECT_EQ(lint.output, "") << name << ": groff warns";
    }
    std::string batchPage = readFile(buildFolder + "/man/tabulose-batch.1");
    EXPECT_NE(batchPage.find(authorContactLines[0]), std::string::npos);
    EXPECT_NE(batchPage.find("Tabulose 5.0"), std::string::npos);
    std::string page = buildFolder + "/man/tabulose.1";
    std::string text = readFile(page);
    EXPECT_NE(text.find(authorContactLines[0]), std::string::npos)
        << "the contact lines of this build";
    EXPECT_NE(text.find("Tabulose 5.0"), std::string::npos);
    for (const char* section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "ENVIRONMENT",
          "NOTES", "EXAMPLES", "SEE ALSO", "AUTHOR", "COPYRIGHT"}) {
        EXPECT_NE(text.find(std::string("\n.SH ") + section + "\n"), std::string::npos) << section;
    }
}

TEST(Install, MakesADebianPackageThatInstallsAndRuns) {
    if (shell("command -v dpkg-deb && command -v dpkg-shlibdeps").status != 0)
        GTEST_SKIP() << "not a Debian system";
    if (SANITIZED) GTEST_SKIP() << "a sanitizer build needs the sanitizers' libraries";
    TemporaryFolder work;
    Shell pack = shell("cd " + buildFolder + " && " + CPACK_COMMAND + " -G DEB -B " + work.path);
    ASSERT_EQ(pack.status, 0) << pack.output;
    std::string deb = work / "tabulose_5.0_" + shell("dpkg --print-architecture").output;
    deb.pop_back(); // the line end
    deb += ".deb";
    ASSERT_TRUE(fileExists(deb)) << pack.output;
    auto field = [&](const std::string& name) {
        std::string value = shell("dpkg-deb -f " + deb + " " + name).output;
        return value.substr(0, value.find('\n'));
    };
    EXPECT_EQ(field("Package"), "tabulose");
    EXPECT_EQ(field("Version"), "5.0");
    EXPECT_FALSE(field("Architecture").empty());
    EXPECT_FALSE(field("Description").empty());
    EXPECT_NE(field("Maintainer").find('<'), std::string::npos) << "a name and an address";
    std::string depends = field("Depends");
    EXPECT_EQ(depends.find("libc6 "), 0u) << depends;
    EXPECT_EQ(depends.find(','), std::string::npos) << "nothing beyond the C library: " << depends;

    // A scratch root that knows the C library this system has installed.
    std::string root = work / "root";
    std::filesystem::create_directories(root + "/var/lib/dpkg/info");
    std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
    ASSERT_EQ(shell("dpkg-query -s libc6 >" + root + "/var/lib/dpkg/status").status, 0);
    for (const char* package : {"libc6"}) {
        std::string name =
            shell("dpkg-query -W -f '${binary:Package}' " + std::string(package)).output;
        writeFile(root + "/var/lib/dpkg/info/" + name + ".list", "");
    }
    Shell install = shell("dpkg --root=" + root + " -i " + deb);
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_EQ(install.output.find("warning"), std::string::npos) << install.output;
    EXPECT_TRUE(fileExists(root + "/usr/share/man/man1/tabulose.1.gz"));
    EXPECT_TRUE(fileExists(root + "/usr/share/man/man1/tabulose-batch.1.gz"));
    EXPECT_TRUE(fileExists(root + "/usr/share/doc/tabulose/copyright"));
    expectItConverts(root + "/usr/bin/tabulose");
    expectBatchConverts(root + "/usr/bin/tabulose-batch");

    if (shell("command -v lintian").status == 0) {
        Shell lint = shell("lintian --pedantic " + deb);
        EXPECT_EQ(lint.output.find("\nE: "), std::string::npos) << lint.output;
        EXPECT_EQ(lint.output.find("\nW: "), std::string::npos) << lint.output;
    }

    // A distribution strips what it installs, as dh_strip does; stamped again, it runs.
    std::string program = root + "/usr/bin/tabulose";
    ASSERT_EQ(
        shell("strip --remove-section=.comment --remove-section=.note --strip-unneeded " + program)
            .status,
        0);
    TemporaryFolder folder;
    ProgramResult refused =
        runProgram(program, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path);
    EXPECT_EQ(refused.status, 1) << "a changed file is refused until stamped";
    ASSERT_EQ(shell(std::string(STAMP_PATH) + " " + program).status, 0);
    expectItConverts(program);
}

} // namespace
