// Other processes as /proc shows them, for tests that wait on what a running program
// does rather than on time.
#pragma once

#include <string>

// The first child of pid; 0 while it has none.
int childProcess(int pid);
// The state letter of ps(1): 'S' asleep, 'T' stopped; '?' for a process that is gone.
char processState(int pid);
// How far pid has read or written the open file whose name ends with name; -1 while it
// holds no such file open.
long long fileOffset(int pid, const std::string& name);
