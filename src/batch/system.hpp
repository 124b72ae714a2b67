// What tabulose-batch takes from the system it runs on, beside the walk and the files:
// the processors, the limits, and standard error as a terminal.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// How many processors the process may run on.
unsigned processorCount();
// Room for at least descriptors open files where the system allows it, made at once:
// the soft limit raised as far as the hard one lets it. How many more the run may open,
// beside those open now. Before any thread is started, which makes the room cheaper.
std::size_t allowOpenFiles(std::size_t descriptors);

// A copy of a folder's descriptor for a job to open a file in, and giving it back; -1
// stays -1 (where files are opened by their path).
int holdFolder(int folderFd);
void releaseFolder(int folderFd);

// Standard error: a terminal that can take the progress line (not "dumb"), how wide it
// is, whether ours to write on (the foreground), and writing to it. Once no one reads
// it (a closed pipe), the run stops as that signal would stop it; any other failure
// is kept, and standardErrorFailure gives the first one's errno value, 0 for none.
bool standardErrorIsTerminal();
int standardErrorColumns();
bool standardErrorInForeground();
void writeStandardError(const char* bytes, std::size_t count);
int standardErrorFailure();
// Names outside ASCII are shown as UTF-8: the locale says so, or the system's names are.
bool namesAreUtf8();

// The paths as the user meant them. Where the shell leaves wildcards to the program
// (Windows), an unquoted path with * or ? becomes the names it matches, in order, put
// in names; one that matches nothing stays, and is added to unmatched.
void expandWildcards(std::vector<const char*>& paths, std::vector<const char*>& unmatched,
                     std::deque<std::string>& names);
// A word that asks for the help the system's own way (Windows' /?), beside --help.
bool asksForHelp(const char* argument);
