// A run of many threads stopped as a signal would stop it, from plain code: the first
// asks the jobs to stop, a later one changes nothing. For a fault the program finds
// itself, such as a closed pipe.
#pragma once

void stopBy(int signalNumber);
