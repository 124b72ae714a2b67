// The self-check's digest, by each way this processor runs, and the stamp on a copy of
// a real program of this system's format.
#include "driver/crc64.hpp"
#include "driver/selfcheck.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

extern "C" volatile unsigned char tabuloseStampField[32];

namespace {

// CRC-64/XZ a bit at a time, as its definition reads.
std::uint64_t bitwiseCrc64(const std::string& bytes) {
    std::uint64_t crc = ~std::uint64_t{0};
    for (char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xC96C5795D7870F42ULL : 0);
    }
    return ~crc;
}

// The tables, and each faster way of this build that the processor runs.
std::vector<const FastCrc64*> waysHere() {
    std::vector<const FastCrc64*> ways = {nullptr};
    for (const FastCrc64* way : builtFastCrc64s())
        if (processorFeatures().hasAll(way->needs)) ways.push_back(way);
    return ways;
}

// The digest by one way, of the bytes cut at the places given.
std::uint64_t crcOf(const FastCrc64* way, const std::string& bytes,
                    std::vector<std::size_t> cuts = {}) {
    Crc64Stream stream;
    startCrc64(stream, way);
    std::size_t from = 0;
    cuts.push_back(bytes.size());
    for (std::size_t cut : cuts) {
        addToCrc64(stream, reinterpret_cast<const unsigned char*>(bytes.data()) + from, cut - from);
        from = cut;
    }
    return crc64Of(stream);
}

TEST(Crc64, EachWayMatchesTheCheckValueAndTheBitwiseDefinition) {
    std::mt19937 random(5);
    auto randomBytes = [&random](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        return bytes;
    };
    // Every length to 300; then lengths about the widest steps (64 and 256 bytes) and
    // many of them, with a tail of every length to 16.
    std::vector<std::string> inputs;
    for (std::size_t length = 0; length <= 300; ++length)
        inputs.push_back(randomBytes(length));
    for (std::size_t length :
         std::initializer_list<std::size_t>{511, 512, 513, 767, 1023, 1024, 1025, 4095, 4096})
        inputs.push_back(randomBytes(length));
    for (std::size_t tail = 0; tail < 16; ++tail)
        inputs.push_back(randomBytes(5000 + tail));
    for (const FastCrc64* way : waysHere()) {
        SCOPED_TRACE(way != nullptr ? way->name : "tables");
        EXPECT_EQ(crcOf(way, "123456789"), 0x995DC9BBDF1939FAULL);
        for (const std::string& bytes : inputs)
            EXPECT_EQ(crcOf(way, bytes), bitwiseCrc64(bytes)) << "length " << bytes.size();
        // In pieces, as the check takes the parts of a program.
        const std::string& long_ = inputs.back();
        EXPECT_EQ(crcOf(way, long_, {1, 101, 357, 358, 2000}), bitwiseCrc64(long_));
    }
    EXPECT_EQ(crc64(0, nullptr, 0), 0u);
    const std::string& some = inputs[200];
    auto* bytes = reinterpret_cast<const unsigned char*>(some.data());
    EXPECT_EQ(crc64(crc64(0, bytes, 77), bytes + 77, some.size() - 77), bitwiseCrc64(some));
}

// A copy of a program that carries the self-check's field unstamped: the stamp tool.
struct ProgramCopy {
    TemporaryFolder folder;
    std::string path = folder / "program";
    std::string bytes = readFile(PROGRAM_FILE);
    ProgramCopy() { writeFile(path, bytes); }
};

std::string field() {
    std::string bytes(32, '\0');
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = static_cast<char>(tabuloseStampField[i]);
    return bytes;
}

TEST(StampField, IsStampedOnceAndThenNoticesAChangeToWhatRuns) {
    ProgramCopy program;
    ASSERT_GT(program.bytes.size(), 1000u) << PROGRAM_FILE;
    EXPECT_EQ(checkStampedFile(program.path.c_str()), FileCheck::unstamped);
    Result stamping = stampFile(program.path.c_str());
    ASSERT_TRUE(stamping.ok()) << stamping.what;
    EXPECT_EQ(checkStampedFile(program.path.c_str()), FileCheck::intact);
    const std::string stamped = readFile(program.path);
    EXPECT_NE(stamped, program.bytes);
    // What is not loaded may change; the headers are loaded, the first of them too.
    writeFile(program.path, stamped + "appended, as a signature is");
    EXPECT_EQ(checkStampedFile(program.path.c_str()), FileCheck::intact);
    for (std::size_t at : {std::size_t{0}, std::size_t{1}}) {
        std::string changed = stamped;
        changed[at] ^= 0x04;
        writeFile(program.path, changed);
        EXPECT_EQ(checkStampedFile(program.path.c_str()), FileCheck::damaged) << "byte " << at;
    }
    // The stored digest itself.
    std::string changed = stamped;
    changed[stamped.find(field().substr(0, 16)) + 16] ^= 0x01;
    writeFile(program.path, changed);
    EXPECT_EQ(checkStampedFile(program.path.c_str()), FileCheck::damaged) << "the digest";

    TemporaryFolder folder;
    EXPECT_EQ(checkStampedFile((folder / "missing").c_str()), FileCheck::unreadable);
    Result missing = stampFile((folder / "missing").c_str());
    EXPECT_STREQ(missing.what, "cannot be read");
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(StampField, MustBeThereExactlyOnceInAProgramOfThisSystem) {
    struct Case {
        const char* name;
        std::string (*make)(const std::string& program);
    };
    const Case cases[] = {
        {"no field",
         [](const std::string& original) {
             std::string program = original;
             program[program.find(field().substr(0, 16))] ^= 0x01;
             return program;
         }},
        {"two fields", [](const std::string& program) { return program + field(); }},
        {"no program", [](const std::string&) { return std::string(5000, 'x') + field(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramCopy program;
        writeFile(program.path, c.make(program.bytes));
        EXPECT_NE(stampFile(program.path.c_str()).what, nullptr);
        EXPECT_EQ(checkStampedFile(program.path.c_str()), FileCheck::damaged);
    }
}

} // namespace
