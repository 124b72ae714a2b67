// The built program as a command for a shell, for the tests that run it in a terminal.
// The including test defines TABULOSE_PATH and, for slowedProgram, FAULTS_LIBRARY.
#pragma once

#include "support/tmux_pane.hpp"

#include <string>

inline std::string programCommand(const std::string& arguments) {
    return shellQuote(TABULOSE_PATH) + " " + arguments;
}

#if defined(FAULTS_LIBRARY)
// Reads of in.txt slowed to 50 ms each for 64 KiB, so that a run of 3 MB lasts a few
// seconds.
inline std::string slowedProgram(const std::string& arguments) {
    return "LD_PRELOAD=" + shellQuote(FAULTS_LIBRARY) +
           " ASAN_OPTIONS=verify_asan_link_order=0 TABULOSE_FAULT_FILE=in.txt"
           " TABULOSE_FAULT=slow:50 " +
           programCommand(arguments);
}
#endif
