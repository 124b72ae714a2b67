// tabulose-batch's entry: everything else lives in the libraries.
#include "batch/run.hpp"

int main(int argc, char** argv) {
    return runBatch(argc, argv);
}
