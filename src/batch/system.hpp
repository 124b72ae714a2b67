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

// Jobs with tables of descriptors of their own, where the system gives them: one table
// for all takes a lock for each open and close, which many jobs at once mostly wait
// for. Asked once, before any job starts: whether a job may have one.
bool jobsMayOwnDescriptors();
// On a job's thread, before it opens anything: a table of its own, with room for
// `descriptors`, keeping of those open only standard input, output and error. The
// threads it starts then share it. False: it shares the process's table still.
bool ownDescriptors(std::size_t descriptors);
// In a job's own table: its own descriptor of a folder held in the process's table;
// -1 with errno where there is none left.
int ownFolder(int folderFd);
// Whether the first of the paths is on a file system kept in memory (tmpfs), where
// opening and closing a file cost little beside the lock of the table.
bool pathsInMemory(const std::vector<const char*>& paths);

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
