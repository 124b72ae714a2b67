// The built program guards what it runs: a copy runs, one with a changed byte of code
// or read-only data refuses to touch anything, what packagers do to a program (strip
// it, link its debug information, compress that, append to it) leaves it working and
// still guarded, an installed program runs, and one it cannot read is checked too.
#include "install/shell.hpp"
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <sys/stat.h>

// Runs program files on a one-line input and compares the output file, standard error and exit
// status. Copy puts the built program and its input in a temporary folder, so a case may change
// bytes or rights without touching the build. middleOf finds a byte inside a named ELF section and
// unstampedField makes bytes to append; the damage table applies each change to a fresh copy
// before that copy is run. The field declared here supplies the first 16 bytes of unstampedField.
extern "C" volatile unsigned char tabuloseStampField[32];

namespace {

const std::string program = TABULOSE_PATH;
const std::string damagedLine = "tabulose: program file is damaged or has been modified\n";

// The file offset of the middle of an ELF section, found from the section headers.
std::size_t middleOf(const std::string& elf, const char* sectionName) {
    // Headers are copied out with memcpy, not read through a cast pointer, because a position in
    // the string need not have the alignment these structs ask for.
    Elf64_Ehdr header;
    std::memcpy(&header, elf.data(), sizeof header);
    auto section = [&](std::size_t index) {
        Elf64_Shdr entry;
        std::memcpy(&entry, elf.data() + header.e_shoff + index * header.e_shentsize, sizeof entry);
        return entry;
    };
    // Each sh_name is an offset into this section of names, so it has to be located before the
    // search can compare anything.
    Elf64_Shdr names = section(header.e_shstrndx);
    for (std::size_t index = 0; index < header.e_shnum; ++index) {
        Elf64_Shdr entry = section(index);
        if (std::strcmp(elf.data() + names.sh_offset + entry.sh_name, sectionName) == 0)
            return entry.sh_offset + entry.sh_size / 2;
    }
    // ADD_FAILURE marks the test failed without ending it, so the caller goes on with offset 0.
    ADD_FAILURE() << "no section " << sectionName;
    return 0;
}

struct Damage {
    const char* name;
    std::string (*apply)(std::string);
};
const Damage damages[] = {
    {"a byte of code",
     [](std::string b) {
         b[middleOf(b, ".text")] ^= 0x01;
         return b;
     }},
    {"a byte of read-only data",
     [](std::string b) {
         char& byte = b[middleOf(b, ".rodata")];
         byte = static_cast<char>(byte ^ 0x80);
         return b;
     }},
    {"a byte of the ELF header that the system does not read",
     [](std::string b) {
         b[EI_PAD + 1] ^= 0x01;
         return b;
     }},
    {"the stored digest",
     [](std::string b) {
         std::string marker(16, '\0');
         for (std::size_t i = 0; i < marker.size(); ++i)
             marker[i] = static_cast<char>(tabuloseStampField[i]);
         b[b.find(marker) + 16] ^= 0x01;
         return b;
     }},
};

struct Copy {
    TemporaryFolder folder;
    std::string path = folder / "tabulose";
    std::string bytes;
    explicit Copy(const std::string& from = program) : bytes(readFile(from)) {
        writeFile(folder / "in.txt", "a    b\n");
        writeFile(path, bytes);
        ::chmod(path.c_str(), 0755);
    }
    ProgramResult convert(int asUser = -1) const {
        return runProgram(path, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path, "/dev/null",
                          asUser);
    }
    void expectItConverts(int asUser = -1) const {
        ProgramResult result = convert(asUser);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(readFile(folder / "out.txt"), "a\tb\n");
        std::remove((folder / "out.txt").c_str());
    }
    // Each damage to the file as it now is, refused before any file is touched.
    void expectDamageRefused(int asUser = -1) const {
        const std::string now = readFile(path);
        for (const Damage& damage : damages) {
            SCOPED_TRACE(damage.name);
            writeFile(path, damage.apply(now));
            ProgramResult result = convert(asUser);
            EXPECT_EQ(result.err, damagedLine);
            EXPECT_EQ(result.status, 1);
            EXPECT_FALSE(fileExists(folder / "out.txt"));
            EXPECT_EQ(readFile(folder / "in.txt"), "a    b\n");
        }
        writeFile(path, now);
    }
};

TEST(Guard, ACopyElsewhereRunsAndADamagedOneStopsBeforeTouchingAnyFile) {
    Copy copy;
    copy.expectItConverts();
    copy.expectDamageRefused();
}

// As Debian's debhelper and others treat a program they package: it still runs, and is
// still checked.
TEST(Guard, WhatPackagersDoLeavesAWorkingGuardedProgram) {
    struct Change {
        const char* name;
        const char* command; // on the file "tabulose" in the current folder
        bool needsDebugInformation;
    };
    const Change changes[] = {
        {"stripped as dh_strip does",
         "strip --remove-section=.comment --remove-section=.note --strip-unneeded tabulose", false},
        {"its debug information kept aside, with a debug link",
         "objcopy --only-keep-debug --compress-debug-sections tabulose tabulose.debug && "
         "objcopy --add-gnu-debuglink=tabulose.debug tabulose",
         false},
        {"its debug information compressed by dwz", "dwz -- tabulose", true},
        {"bytes appended", "printf 'signature' >>tabulose", false},
    };
    const bool hasDebugInformation =
        shell("readelf -S " + shellWord(program) + " | grep -q '\\.debug_info'").status == 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        if (change.needsDebugInformation &&
            (!hasDebugInformation || shell("command -v dwz").status != 0)) {
            std::printf("(skipped: %s, for a program with debug information and dwz)\n",
                        change.name);
            continue;
        }
        Copy copy;
        Shell changed = shell("cd " + shellWord(copy.folder.path) + " && " + change.command);
        ASSERT_EQ(changed.status, 0) << changed.output;
        ASSERT_TRUE(readFile(copy.path) != copy.bytes) << "the file is as it was";
        copy.expectItConverts();
        copy.expectDamageRefused();
    }
}

// A Debian package's build as debhelper makes it: build type None with the flags of
// dpkg-buildflags, installed into a staging folder, then dh_dwz's and dh_strip's steps
// on the program, none of which knows of the stamp.
TEST(Guard, ADebianPackagersBuildRunsGuardedAfterDebhelpersSteps) {
    if (SANITIZED) GTEST_SKIP() << "once is enough, in the release build";
    if (shell("command -v dpkg-buildflags").status != 0) GTEST_SKIP() << "not a Debian system";
    TemporaryFolder work;
    const std::string cmake = shellWord(CMAKE_COMMAND);
    Shell built = shell(
        "cd " + shellWord(work.path) + " && export CXXFLAGS=\"$(dpkg-buildflags --get CXXFLAGS) " +
        "$(dpkg-buildflags --get CPPFLAGS)\" LDFLAGS=\"$(dpkg-buildflags --get LDFLAGS)\" && " +
        cmake + " -S " + shellWord(TABULOSE_SOURCE_DIR) + " -B build -G Ninja " +
        "-DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DTABULOSE_TESTS=OFF && " + cmake +
        " --build build && DESTDIR=$PWD/stage " + cmake + " --install build");
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string installed = work / "stage/usr/bin/tabulose";
    ASSERT_EQ(shell("readelf -S " + installed + " | grep -q '\\.debug_info'").status, 0)
        << "built with debug information";
    std::string steps =
        "objcopy --only-keep-debug --compress-debug-sections tabulose tabulose.debug && "
        "strip --remove-section=.comment --remove-section=.note --strip-unneeded tabulose && "
        "objcopy --add-gnu-debuglink=tabulose.debug tabulose";
    if (shell("command -v dwz").status == 0)
        steps = "dwz -- tabulose && " + steps;
    else
        std::printf("(without dwz, which is not installed)\n");
    Copy copy(installed);
    Shell done = shell("cd " + shellWord(copy.folder.path) + " && " + steps);
    ASSERT_EQ(done.status, 0) << done.output;
    copy.expectItConverts();
    copy.expectDamageRefused();
}

TEST(Guard, AnInstalledProgramRunsStrippedOrNot) {
    for (const char* strip : {"", " --strip"}) {
        SCOPED_TRACE(strip);
        TemporaryFolder prefix;
        // The strip text brings its own leading space, so the empty choice adds no argument.
        std::string command = std::string(CMAKE_COMMAND) + " --install " + TABULOSE_BUILD_DIR +
                              " --prefix " + prefix.path + strip + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Only the folder and in.txt of this copy are used; the program run is the installed one.
        Copy copy;
        ProgramResult result = runProgram(
            prefix / "bin/tabulose", {"-S", "-I", "in.txt", "-O", "out.txt"}, copy.folder.path);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(readFile(copy.folder / "out.txt"), "a\tb\n");
    }
}

// The check reads what the system loaded, not the file: a program that its user may
// run but not read is checked all the same.
TEST(Guard, AProgramThatCannotReadItselfIsCheckedAllTheSame) {
    Copy copy;
    ::chmod(copy.folder.path.c_str(), 0777);
    ::chmod((copy.folder / "in.txt").c_str(), 0644);
    ::chmod(copy.path.c_str(), 0711); // others may run it, not read it
    const int nobody = 65534;
    copy.expectItConverts(nobody);
    copy.expectDamageRefused(nobody);
}

} // namespace
