// Whatever build type a packager chooses, the program links the C library alone and
// runs; every type but Debug checks itself.
#include "converts.hpp"
#include "driver/selfcheck.hpp"
#include "shell.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BuildTypes, EachLinksTheCLibraryAloneAndRuns) {
    if (SANITIZED) GTEST_SKIP() << "once is enough, in the release build";
    struct Case {
        const char* type;
        FileCheck stamp;
    };
    // None without flags is unoptimised, where every call the compiler would see
    // through in an optimised build stays a call.
    const Case cases[] = {
        {"None", FileCheck::intact},
        {"Debug", FileCheck::unstamped},
        {"RelWithDebInfo", FileCheck::intact},
        {"MinSizeRel", FileCheck::intact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TemporaryFolder build;
        Shell built = shell("env -u CXXFLAGS -u LDFLAGS " + shellWord(CMAKE_COMMAND) + " -S " +
                            shellWord(TABULOSE_SOURCE_DIR) + " -B " + shellWord(build.path) +
                            " -G Ninja -DTABULOSE_TESTS=OFF -DCMAKE_BUILD_TYPE=" + c.type + " && " +
                            shellWord(CMAKE_COMMAND) + " --build " + shellWord(build.path) +
                            " --target tabulose");
        ASSERT_EQ(built.status, 0) << built.output;
        const std::string program = build / "tabulose";
        EXPECT_EQ(shell("readelf -d " + shellWord(program) + " | grep NEEDED").output,
                  " 0x0000000000000001 (NEEDED)             Shared library: [libc.so.6]\n");
        EXPECT_EQ(checkStampedFile(program.c_str()), c.stamp);
        expectItConverts(program);
    }
}

} // namespace
