// The built program guards its own file: a copy runs, a damaged copy refuses to
// touch anything, an installed and stripped program runs, and one it cannot read runs.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

// A stamp field as the build leaves it, unstamped: a damaged file that holds one more.
std::string unstampedField() {
    // Bytes 16 to 31 stay zero. The loop copies byte by byte because the source is volatile, which
    // memcpy does not accept.
    std::string field(32, '\0');
    for (std::size_t i = 0; i < 16; ++i)
        field[i] = static_cast<char>(tabuloseStampField[i]);
    return field;
}

// Members are initialised in the order they are declared: path needs folder, and the constructor
// writes bytes to path.
struct Copy {
    TemporaryFolder folder;
    std::string path = folder / "tabulose";
    std::string bytes = readFile(program);
    Copy() {
        writeFile(folder / "in.txt", "a    b\n");
        writeFile(path, bytes);
        ::chmod(path.c_str(), 0755);
    }
    ProgramResult convert(int asUser = -1) const {
        return runProgram(path, {"-S", "-I", "in.txt", "-O", "out.txt"}, folder.path, "/dev/null",
                          asUser);
    }
};

TEST(Guard, ACopyElsewhereRunsAndConverts) {
    Copy copy;
    ProgramResult result = copy.convert();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(copy.folder / "out.txt"), "a\tb\n");
}

TEST(Guard, ADamagedCopyStopsBeforeTouchingAnyFile) {
    struct Damage {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; taking the bytes by value
        // leaves copy.bytes as it was.
        std::string (*apply)(std::string);
    };
    const Damage damages[] = {
        {"a byte of code",
         [](std::string b) {
             // Flipping a bit changes the byte whatever it held and keeps the file's length.
             b[middleOf(b, ".text")] ^= 0x01;
             return b;
         }},
        {"a byte of data",
         [](std::string b) {
             char& byte = b[middleOf(b, ".rodata")];
             byte = static_cast<char>(byte ^ 0x80);
             return b;
         }},
        {"a byte appended", [](std::string b) { return b + '\0'; }},
        {"a field without a stamp appended", [](std::string b) { return b + unstampedField(); }},
        {"the last byte cut",
         [](std::string b) {
             b.pop_back();
             return b;
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        Copy copy;
        writeFile(copy.path, damage.apply(copy.bytes));
        ProgramResult result = copy.convert();
        EXPECT_EQ(result.err, damagedLine);
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(fileExists(copy.folder / "out.txt"));
        EXPECT_EQ(readFile(copy.folder / "in.txt"), "a    b\n");
    }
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

TEST(Guard, AProgramThatCannotReadItselfRunsOn) {
    Copy copy;
    ::chmod(copy.folder.path.c_str(), 0777);
    ::chmod((copy.folder / "in.txt").c_str(), 0644);
    ::chmod(copy.path.c_str(), 0711); // others may run it, not read it
    const int nobody = 65534;
    // The open folder lets this user create out.txt, so the missing read right on the program is
    // what the case tries.
    ProgramResult result = copy.convert(nobody);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(copy.folder / "out.txt"), "a\tb\n");
}

} // namespace
