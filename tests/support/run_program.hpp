// Runs a program in a folder of its own, with files for its standard streams.
#pragma once

#include "files.hpp"

#include <chrono>
#include <string>
#include <vector>

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;                   // exit status, or -1 when killed
    int signal = 0;                    // the signal that killed it
    std::chrono::milliseconds took{0}; // from before it started until it ended
};

// asUser: when started by the superuser, the program runs as that user id instead,
// so that access rights apply to it.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::string& standardInput = "/dev/null",
                         int asUser = -1);

// Faults for the preloaded fault library (tests/support/faults.cpp); empty fields are
// left out.
struct Faults {
    std::string file = "";    // TABULOSE_FAULT_FILE
    std::string fault = "";   // TABULOSE_FAULT
    std::string command = ""; // TABULOSE_FAULT_COMMAND
    std::string log = "";     // TABULOSE_FAULT_LOG
    // A file system without unnamed files, or without renameat2.
    bool noUnnamedFiles = false;      // TABULOSE_FAULT_NO_TMPFILE
    bool noRenameat2 = false;         // TABULOSE_FAULT_NO_RENAME2
    int raiseAtUnlink = 0;            // TABULOSE_FAULT_RAISE_AT_UNLINK: a signal number
    int signalAfterStandardError = 0; // TABULOSE_FAULT_SIGNAL_AFTER_STDERR: a signal number
    bool noFirstThread = false;       // TABULOSE_FAULT_FIRST_THREAD
};
ProgramResult runWithFaults(const std::string& library, const Faults& faults,
                            const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& folder,
                            const std::string& standardInput = "/dev/null");

// Text shaped like source code, in lines of different indentation, of at least size bytes.
std::string codeLikeText(std::size_t size);

// Dates the file's last change an hour back, so that any change made during a run,
// however soon, gives it a new time.
void ageFile(const std::string& path);
