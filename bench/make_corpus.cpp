// Writes a deterministic text shaped like source code: indentation of 1 to 16
// spaces, code with single spaces, comments aligned by runs of spaces, blank
// lines and now and then a long line. Same size and seed, same bytes.
// "dense": deeply nested code instead, indentation of 8 to 40 spaces before one
// to three short tokens, so that spaces are most of the text and runs come every
// few bytes.
//   make_corpus MEBIBYTES [generated|dense] > file
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t state = 0x7AB5'0CE5'2026'1222ULL;

std::uint64_t next() { // splitmix64
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

unsigned below(unsigned limit) {
    return static_cast<unsigned>(next() % limit);
}

const char* const words[] = {"int",   "return",      "if", "for",     "while",     "value",
                             "count", "=",           "+",  "(index)", "buffer[i]", "const",
                             "auto",  "std::size_t", "{",  "}",       "nullptr",   "result",
                             "->",    "==",          "&&", "name;",   "0;",        "true)"};

void addCode(std::string& line, unsigned tokens) {
    for (unsigned i = 0; i < tokens; ++i) {
        if (i > 0) line += ' ';
        line += words[below(sizeof words / sizeof words[0])];
    }
}

// One line of deeply nested code: mostly whole levels of four, now and then not.
void denseLine(std::string& line) {
    unsigned indent = below(100) < 85 ? 4 * (2 + below(9)) : 8 + below(33);
    line.append(indent, ' ');
    addCode(line, 1 + below(3));
}

} // namespace

int main(int argc, char** argv) {
    std::string kind = argc == 3 ? argv[2] : "generated";
    if ((argc != 2 && argc != 3) || (kind != "generated" && kind != "dense")) {
        std::fprintf(stderr, "usage: make_corpus MEBIBYTES [generated|dense] > file\n");
        return 2;
    }
    const std::uint64_t size = std::strtoull(argv[1], nullptr, 10) << 20;
    const bool dense = kind == "dense";
    std::string line;
    std::uint64_t written = 0;
    while (written < size) {
        line.clear();
        unsigned shape = dense ? 100 : below(100);
        if (shape < 12) {
            // a blank line
        } else if (shape < 14) {
            addCode(line, 40 + below(160)); // a long line
        } else if (dense) {
            denseLine(line);
        } else {
            unsigned indent = below(100) < 80 ? 4 * (1 + below(4)) : 1 + below(16);
            line.append(indent, ' ');
            addCode(line, 1 + below(8));
            if (below(100) < 35) {
                std::size_t column = 40 + 8 * below(3);
                line.append(line.size() < column ? column - line.size() : 1 + below(3), ' ');
                line += "// ";
                addCode(line, 1 + below(5));
            }
        }
        line += '\n';
        if (written + line.size() > size) line.resize(static_cast<std::size_t>(size - written));
        std::fwrite(line.data(), 1, line.size(), stdout);
        written += line.size();
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
