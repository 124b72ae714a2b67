// Commands run by the shell for the install tests, and what the README promises.
#pragma once

#include <string>

struct Shell {
    int status;
    std::string output; // standard output and standard error
};

// Runs the command with sh; its standard input is empty.
Shell shell(const std::string& command);

// The word quoted for sh.
std::string shellWord(const std::string& word);

// The code block that follows the marker <!-- NAME --> in the README.
std::string readmeBlock(const std::string& name);
