// How the programs say that something failed, in one form, as warn(3) does:
// "PROGRAM: NAME: CONTEXT: WHAT: REASON" on standard error, each part only where
// there is one, after everything printed before it.
#pragma once

#include "base/result.hpp"

#include <cstddef>
#include <string_view>

struct Console;

// Who reports, and through which console: on the same terminal the line goes through
// it, so that the screen stays whole.
struct Reporter {
    const char* program = "tabulose";
    Console* console = nullptr; // null: straight to standard error
};

// Room for the longest line: the program, a name of a path's 4096 bytes with every byte
// escaped, a context, what went wrong and the system's reason.
inline constexpr std::size_t reportCapacity = 4 * 4096 + 512;

// The line, ended by a line break and a NUL, into line (reportCapacity bytes);
// returns its length. A name too long for it is cut, never what follows it nor the
// line break.
std::size_t formatReport(char* line, const char* program, const char* name, const char* context,
                         const Result& result);

// name as shown (control bytes escaped), or null; context, such as "not deleted", or null.
void report(const Reporter& reporter, const char* name, const char* context, const Result& result);
void report(const Reporter& reporter, const char* name, const Result& result);

// A line that has always stood as it is, in a form of its own, such as "Abnormal
// program termination\r\n": written whole, as it is given.
void reportFixedLine(const Reporter& reporter, std::string_view line);

// A report made ready beforehand, for where only async-signal-safe calls may be made:
// a signal handler, the thread of a Windows control handler.
struct PreparedReport {
    char line[reportCapacity + 1] = "";
    std::size_t length = 0; // without its line break; 0: nothing to say
};
void prepareReport(PreparedReport& prepared, const Reporter& reporter, const char* name,
                   const char* context, const Result& result);
// Straight to standard error in one write, with tail, known only now, after the line's
// last part (a file's hidden name, say), or null. Async-signal-safe.
void reportPrepared(const PreparedReport& prepared, const char* tail);
