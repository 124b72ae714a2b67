// The program's entry: everything else lives in the libraries.
#include "console/process.hpp"
#include "driver/run.hpp"

int main(int argc, char** argv) {
    exitProgram(runTabulose(argc, argv));
}
