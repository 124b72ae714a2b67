// Installing like a Unix tool: the install rules, the manual page, the Debian package.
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

TEST(Install, PutsTheProgramAndItsManualPageUnderThePrefix) {
    TemporaryFolder prefix;
    Shell install = shell(std::string(CMAKE_COMMAND) + " --install " + buildFolder + " --prefix " +
                          prefix.path);
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_TRUE(fileExists(prefix / "share/man/man1/tabulose.1"));
    expectItConverts(prefix / "bin/tabulose");
}

TEST(Install, HasAManualPageThatRendersWithoutAWarning) {
    std::string page = buildFolder + "/man/tabulose.1";
    Shell lint = shell("groff -man -ww -z " + page);
    EXPECT_EQ(lint.status, 0);
    EXPECT_EQ(lint.output, "") << "groff warns";
    std::string text = readFile(page);
    EXPECT_NE(text.find(authorContactLines[0]), std::string::npos)
        << "the contact lines of this build";
    EXPECT_NE(text.find("Tabulose 5.0"), std::string::npos);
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
    for (const char* dependency : {"libc6", "libstdc++6"}) {
        EXPECT_NE(depends.find(dependency), std::string::npos);
    }
    EXPECT_EQ(std::count(depends.begin(), depends.end(), ','), 1)
        << "nothing beyond libc and libstdc++: " << depends;

    // A scratch root that knows the two libraries this system has installed.
    std::string root = work / "root";
    std::filesystem::create_directories(root + "/var/lib/dpkg/info");
    std::filesystem::create_directories(root + "/var/lib/dpkg/updates");
    ASSERT_EQ(shell("dpkg-query -s libc6 libstdc++6 >" + root + "/var/lib/dpkg/status").status, 0);
    for (const char* package : {"libc6", "libstdc++6"}) {
        std::string name =
            shell("dpkg-query -W -f '${binary:Package}' " + std::string(package)).output;
        writeFile(root + "/var/lib/dpkg/info/" + name + ".list", "");
    }
    Shell install = shell("dpkg --root=" + root + " -i " + deb);
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_EQ(install.output.find("warning"), std::string::npos) << install.output;
    EXPECT_TRUE(fileExists(root + "/usr/share/man/man1/tabulose.1"));
    expectItConverts(root + "/usr/bin/tabulose");
}

} // namespace
