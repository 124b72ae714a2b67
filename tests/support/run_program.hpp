// Runs a program in a folder of its own, with files for its standard streams.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or -1 when killed
    int signal = 0;  // the signal that killed it
};

// A fresh folder under the temporary directory, removed with everything in it.
struct TemporaryFolder {
    std::string path;
    TemporaryFolder();
    ~TemporaryFolder();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// asUser: when started by the superuser, the program runs as that user id instead,
// so that access rights apply to it.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::string& standardInput = "/dev/null",
                         int asUser = -1);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
