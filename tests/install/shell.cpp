// Commands run by the shell for the install tests, and what the README promises.
#include "shell.hpp"

#include "support/files.hpp"

#include <cstdio>
#include <sys/wait.h>

// Commands go to sh through a pipe that is read to its end before the status is collected, and
// README blocks are cut out by plain text search.
Shell shell(const std::string& command) {
    // The exec redirects the shell itself, so each part of a compound command inherits both
    // redirections.
    std::FILE* pipe = ::popen(("exec 2>&1 </dev/null; " + command).c_str(), "r");
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        output.append(chunk, got);
    int status = ::pclose(pipe);
    // An end by a signal has no exit status and gives -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string shellWord(const std::string& word) {
    std::string result = "'";
    // A quote closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : word)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string readmeBlock(const std::string& name) {
    std::string readme = readFile(std::string(TABULOSE_SOURCE_DIR) + "/README.md");
    std::size_t marker = readme.find("<!-- " + name + " -->\n```");
    if (marker == std::string::npos) return "";
    std::size_t start = readme.find('\n', readme.find("```", marker)) + 1;
    // The last line keeps its line end.
    return readme.substr(start, readme.find("\n```", start) + 1 - start);
}
