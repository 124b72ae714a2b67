// Build tool: stores the self-check digest in a built or installed program file.
//   tabulose-stamp FILE...
#include "driver/selfcheck.hpp"

#include <cstdio>

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const char* problem = "";
        if (!stampFile(argv[i], problem)) {
            std::fprintf(stderr, "tabulose-stamp: %s: %s\n", argv[i], problem);
            status = 1;
        }
    }
    return argc > 1 ? status : 2;
}
