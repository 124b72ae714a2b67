// Build tool: stores the self-check digest in a built or installed program file.
//   tabulose-stamp FILE...
#include "console/report.hpp"
#include "driver/selfcheck.hpp"

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (Result stamped = stampFile(argv[i]); !stamped) {
            report(Reporter{"tabulose-stamp", nullptr}, argv[i], stamped);
            status = 1;
        }
    }
    return argc > 1 ? status : 2;
}
