// The self-check's digest and its stamp field, on files made by the test.
#include "driver/selfcheck.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include <random>
#include <string>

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

std::uint64_t crcOf(const std::string& bytes) {
    return crc64(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(Crc64, MatchesTheCheckValueAndTheBitwiseDefinition) {
    EXPECT_EQ(crcOf("123456789"), 0x995DC9BBDF1939FAULL);
    EXPECT_EQ(crcOf(""), 0u);
    std::mt19937 random(5);
    std::string bytes;
    for (int length = 0; length < 300; ++length) {
        EXPECT_EQ(crcOf(bytes), bitwiseCrc64(bytes)) << "length " << length;
        bytes += static_cast<char>(random());
    }
    // Long enough for many folds of 16 bytes, with a tail of every length; and the
    // tables, which processors without the carry-less multiply use, on the same.
    for (std::size_t tail = 0; tail < 16; ++tail) {
        std::string many(5000 + tail, '\0');
        for (char& c : many)
            c = static_cast<char>(random());
        EXPECT_EQ(crcOf(many), bitwiseCrc64(many)) << "tail " << tail;
        auto* data = reinterpret_cast<const unsigned char*>(many.data());
        EXPECT_EQ(~crc64RawByTable(~std::uint64_t{0}, data, many.size()), bitwiseCrc64(many));
    }
    // In pieces, as the check reads a file.
    std::uint64_t pieces = crc64(0, reinterpret_cast<const unsigned char*>(bytes.data()), 101);
    pieces = crc64(pieces, reinterpret_cast<const unsigned char*>(bytes.data()) + 101,
                   bytes.size() - 101);
    EXPECT_EQ(pieces, crcOf(bytes));
}

// A file shaped like a program: bytes around one unstamped field.
std::string fakeProgram(int fields = 1) {
    std::string field(32, '\0');
    for (std::size_t i = 0; i < 16; ++i)
        field[i] = static_cast<char>(tabuloseStampField[i]);
    std::string bytes(70000, 'x'); // the field falls across a read of 64 KiB
    for (int i = 0; i < fields; ++i)
        bytes += field + std::string(100, 'y');
    return bytes;
}

TEST(StampField, IsStampedOnceAndThenNoticesAnyChange) {
    TemporaryFolder folder;
    std::string path = folder / "program";
    writeFile(path, fakeProgram());
    EXPECT_EQ(checkStampedFile(path.c_str()), FileCheck::unstamped);
    Result stamping = stampFile(path.c_str());
    ASSERT_TRUE(stamping.ok()) << stamping.what;
    EXPECT_EQ(checkStampedFile(path.c_str()), FileCheck::intact);
    const std::string stamped = readFile(path);
    for (std::size_t at :
         {std::size_t{0}, std::size_t{65535}, std::size_t{70000 + 20}, stamped.size() - 1}) {
        std::string changed = stamped;
        changed[at] ^= 0x04;
        writeFile(path, changed);
        EXPECT_EQ(checkStampedFile(path.c_str()), FileCheck::damaged) << "byte " << at;
    }
    writeFile(path, stamped + "z");
    EXPECT_EQ(checkStampedFile(path.c_str()), FileCheck::damaged) << "a byte appended";
    writeFile(path, stamped.substr(0, stamped.size() - 1));
    EXPECT_EQ(checkStampedFile(path.c_str()), FileCheck::damaged) << "the last byte cut";
    EXPECT_EQ(checkStampedFile((folder / "missing").c_str()), FileCheck::unreadable);
    Result missing = stampFile((folder / "missing").c_str());
    EXPECT_STREQ(missing.what, "cannot be read");
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(StampField, MustBeThereExactlyOnce) {
    TemporaryFolder folder;
    std::string path = folder / "program";
    for (int fields : {0, 2}) {
        writeFile(path, fakeProgram(fields));
        EXPECT_STREQ(stampFile(path.c_str()).what, "has no stamp field, or more than one");
        EXPECT_EQ(checkStampedFile(path.c_str()), FileCheck::damaged);
    }
}

} // namespace
