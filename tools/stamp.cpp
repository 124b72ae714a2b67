// Build tool: stores the self-check digest in a built or installed program file.
//   tabulose-stamp FILE...
#include "console/report.hpp"
#include "driver/selfcheck.hpp"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const char* problem = "";
        if (!stampFile(argv[i], problem)) {
            report(Reporter{"tabulose-stamp", nullptr}, argv[i], refusal(problem));
            status = 1;
        }
    }
    return argc > 1 ? status : 2;
}
