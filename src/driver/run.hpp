// The run driver: the order of the whole run, from the options to the summary and
// -K's deletion, and the exit routine that ends every orderly run.
#pragma once

// Runs the program; returns the exit status for a run that reached its summary.
int runTabulose(int argumentCount, char** argumentList);

// Registered at start-up; beeps with -T, prints the contact block.
void onProgramExit();
