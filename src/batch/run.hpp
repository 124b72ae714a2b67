// tabulose-batch: converts many files in place, in parallel.
#pragma once

// The whole run; the exit status: 0 no file failed, 1 one did, 2 a usage error.
int runBatch(int argumentCount, char** argumentList);
