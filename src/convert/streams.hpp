// The run's two byte streams: fixed buffers over file descriptors, errors kept with
// the stream so that the driver can report them once at the end. Each file is opened
// through its folder, which stays open, so that deleting the input later acts on the
// very file that was read; the output is written aside and put under its name only
// when complete (placement.hpp).
#pragma once

#include "base/result.hpp"
#include "convert/files.hpp"
#include "convert/placement.hpp"

#include <cstddef>
#include <cstdint>

// Half a mebibyte: larger reads cost the system less per byte, and the buffers stay
// well within 4 MiB.
inline constexpr std::size_t defaultBlockSize = 512 * 1024;
// Room for a whole converted block plus the vector kernels' overshoot.
inline constexpr std::size_t outputCapacity = 2 * defaultBlockSize + 256;

struct InputStream {
    int fd = -1;
    int error = 0;                            // errno of a failed read or close
    std::uint64_t position = 0;               // bytes handed to the conversion
    std::size_t blockSize = defaultBlockSize; // at most defaultBlockSize; tests set it small
    OpenedName name;
    FileIdentity opened;
    unsigned char buffer[defaultBlockSize];
};

struct OutputStream {
    int fd = -1;
    int error = 0; // errno of the first failed write, sync or close
    std::size_t used = 0;
    std::uint64_t written = 0; // bytes written to the file
    bool preallocated = false; // room was set aside beyond what is written
    bool synced = false;       // its data and its name are on the disk
    int folderSyncError = 0;   // why its name could not be put there
    Placement place;           // where the bytes go, and how they get their name
    unsigned char buffer[outputCapacity];
};

enum class OutputOpening {
    opened,
    failed,
    sameAsInput,
    cannotTell, // whether it is the input
    isStandardOutput,
    isStandardError,
};

// Opens for reading; a failure says why.
Result openInput(InputStream& input, const char* path);
// Finds the output and opens where its bytes go, but never for the input itself nor
// for the program's own standard output or error: those are refused untouched, and so
// is a file that may be the input when the system cannot tell (why says why). A new
// file takes the input's permission bits; an existing one keeps its own.
OutputOpening openOutput(OutputStream& output, const char* path, const InputStream& input,
                         Result& why);
// The input's length when it was opened, if a regular file; 0 when the system cannot tell.
std::uint64_t inputLength(const InputStream& input);

// Fills the input buffer; 0 at the end of the input or after a read error.
std::size_t readBlock(InputStream& input);

void writeRepeated(OutputStream& output, unsigned char byte, std::uint64_t count);
// Makes room for count more bytes in the buffer, writing out what it holds if needed.
void reserveOutput(OutputStream& output, std::size_t count);
void flushOutput(OutputStream& output);
// Writes everything out and puts the file's data on the disk.
void syncOutput(OutputStream& output);
// Writes everything out and gives back room set aside; any error still pending on the
// file shows now, before it gets its name.
void endOutput(OutputStream& output);
// Puts the complete output under its name; with durable, the name on the disk too
// (synced says whether it got there). A refusal says why it was not put there.
Result placeOutput(OutputStream& output, bool durable);
// Removes what an unfinished output left. Async-signal-safe.
Abandoned abandonOutput(OutputStream& output);

// The output as the new content of the very file the input read: written aside in its
// folder, which the input's name gives, and never in place; splitLinks as in
// PlacementOptions. Refused when the name no longer leads to the file read. What the
// buffer holds stays, to be written to the new file.
Result openReplacement(OutputStream& output, const InputStream& input, bool splitLinks);
// Puts the complete replacement over the file read, keeping with keepTimes its times.
Result placeReplacement(OutputStream& output, bool keepTimes);
// Closes the replacement, put in place or abandoned.
void closeReplacement(OutputStream& output);

void closeInput(InputStream& input);
void closeOutput(OutputStream& output);
