// Test files with the standard library alone.
#include "files.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::atomic<unsigned> folderCount{0};
}

TemporaryFolder::TemporaryFolder() {
    namespace fs = std::filesystem;
    const char* base = std::getenv("TMPDIR");
    fs::path root = base != nullptr ? fs::path(base) : fs::temp_directory_path();
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (unsigned attempt = 0;; ++attempt) {
        fs::path candidate = root / ("tabulose-test-" + std::to_string(stamp) + "-" +
                                     std::to_string(folderCount++) + "-" + std::to_string(attempt));
        std::error_code error;
        // A name already taken gives false, as any error does, and the next attempt changes the
        // name; attempts 0 to 101 may fail before the abort.
        if (fs::create_directory(candidate, error)) {
            path = candidate.generic_string();
            return;
        }
        if (attempt > 100) std::abort();
    }
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Without owner rights on the folder its entries could not be removed; only the folder itself
    // gets them back, not what lies deeper.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream all;
    // An empty or unopenable file inserts nothing, so both come back as an empty string.
    all << file.rdbuf();
    return all.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes as the statement ends, so the bytes are written out before the
    // return.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    // The link itself is looked at, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}
