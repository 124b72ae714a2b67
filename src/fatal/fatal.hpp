// The fatal ends of the process, for both programs and every system: a kill, Ctrl-C,
// closing the window or a fault gives the terminal back and removes what the run left
// unfinished, then the process ends as it would have; and no fatal end cuts into a
// change of names.
#pragma once

// How a fatal end gives the terminal back. giveBack is async-signal-safe. Where fatal
// ends come on a thread of their own, handOver first waits for the drawing under way
// and keeps anything more from being drawn, and interruptIsKey takes an interrupt that
// came while a key was awaited as that key (true: it ends nothing). Each may be null.
struct FatalEndTerminal {
    void (*giveBack)() = nullptr;
    void (*handOver)() = nullptr;
    bool (*interruptIsKey)() = nullptr;
};

// Removes what the run left unfinished, after the terminal is given back; it must be
// async-signal-safe.
void setFatalEndCleanup(void (*cleanup)());

// A program of one thread (tabulose): every fatal end is caught and handled at once,
// on the thread it comes to. On POSIX every signal whose default action ends the
// process and that can be caught; on Windows Ctrl-C, Ctrl-Break, closing the window,
// faults and abort.
void catchFatalEnds(const FatalEndTerminal& terminal);
// The clean-up a fatal end runs, for an abnormal end the program decides on itself
// once it has given the terminal back.
void runFatalEndCleanup();
// A fatal end is being handled on another thread: the run must not count as complete,
// and the process ends as that one decides.
bool fatalEndUnderway();
// Returns at once unless a fatal end is under way on another thread; then waits for it
// to end the process.
void awaitFatalEndUnderway();

// A program of many threads (tabulose-batch): from here on the fatal ends that come
// from outside (Ctrl-C and the like) are taken by a watcher of their own: the first
// calls stop(context) and notes that it came, so that each job ends its file cleanly;
// a second ends the process at once, the terminal given back, and so does the first
// when stop says there was no run left to stop. Before any thread is started. Where
// the watcher cannot be started, they keep their default actions.
void watchFatalEnds(const FatalEndTerminal& terminal, bool (*stop)(void* context), void* context);
// What asked the run to stop (a signal's number on POSIX), 0 if nothing did.
int stopSignal();
// Ends the process as what asked it to stop would have, as a shell expects to see.
[[noreturn]] void endByStopSignal();

// Fatal ends wait while names are changed: between holdFatalEnds and releaseFatalEnds
// on a thread, no clean-up runs, so it never finds a step half done. Nested holds are
// released by the last release. A job's thread holds once for the whole run, since the
// watcher, which takes its fatal ends, waits for it to end its file.
void holdFatalEnds();
void releaseFatalEnds();
