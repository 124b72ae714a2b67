// Files for the tests, on every system: a temporary folder of their own, and whole
// files read and written.
#pragma once

#include <string>

// A fresh folder under the temporary directory, removed with everything in it.
struct TemporaryFolder {
    std::string path;
    TemporaryFolder();
    ~TemporaryFolder();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
