// The run's two byte streams over file descriptors, the input with its fixed buffer,
// the first failure kept with the stream so that the driver can report it once at the
// end; the output is the conversion's sink (sink.hpp). Each file is opened
// through its folder, which stays open, so that deleting the input later acts on the
// very file that was read; the output is written aside and put under its name only
// when complete (placement.hpp).
#pragma once

#include "base/result.hpp"
#include "convert/files.hpp"
#include "convert/placement.hpp"
#include "convert/sink.hpp"

#include <cstddef>
#include <cstdint>

// Half a mebibyte: larger reads cost the system less per byte, and the buffers stay
// well within 4 MiB.
inline constexpr std::size_t defaultBlockSize = std::size_t{512} * 1024;

struct InputStream {
    int fd = -1;
    Result reading;             // the first failed read or close
    std::uint64_t position = 0; // bytes handed to the conversion
    OpenedName name;
    FileIdentity opened;
    char keptAs[hiddenNameCapacity] = ""; // where a deletion left it, failing to put it back
    unsigned char buffer[defaultBlockSize];
};

inline constexpr Result notSynced = refusal("it was not synced");

struct OutputStream {
    int fd = -1;
    Result writing;            // the first failed write, sync or close
    std::uint64_t written = 0; // bytes written to the file
    bool preallocated = false; // room was set aside beyond what is written
    Result synced = notSynced; // its data and its name on the disk, or why not
    Placement place;           // where the bytes go, and how they get their name
};

// Opens for reading; a failure says why.
Result openInput(InputStream& input, const char* path);

// Why openOutput refuses a file it found, each meant for a message of its own.
inline constexpr Refusal outputIsInput{FailureCode::outputIsInput, "the output is the input file"};
inline constexpr Refusal outputMayBeInput{FailureCode::outputMayBeInput,
                                          "cannot tell whether it is the input file"};
inline constexpr Refusal outputIsStandardOutput{FailureCode::outputIsStandardOutput,
                                                "the output is the program's standard output"};
inline constexpr Refusal outputIsStandardError{FailureCode::outputIsStandardError,
                                               "the output is the program's standard error"};

// Finds the output and opens where its bytes go, but never for the input itself nor
// for the program's own standard output or error: those are refused untouched, and so
// is a file that may be the input when the system cannot tell. A new file takes the
// input's permission bits; an existing one keeps its own.
Result openOutput(OutputStream& output, const char* path, const InputStream& input);
// The input's length when it was opened, if a regular file; 0 when the system cannot tell.
std::uint64_t inputLength(const InputStream& input);

// Fills the input buffer, with at most `most` bytes (a sparse file's data stops at its
// next hole); 0 at the end of the input or after a read error.
std::size_t readBlock(InputStream& input, std::size_t most = defaultBlockSize);

// Writes count bytes to the file; after a failure, which writing keeps, nothing more.
void writeOutput(OutputStream& output, const unsigned char* bytes, std::size_t count);
// The file as the conversion's sink.
OutputSink outputSink(OutputStream& output);
// Puts the file's data on the disk.
void syncOutput(OutputStream& output);
// Gives back room set aside; any error still pending on the file shows now, before it
// gets its name.
void endOutput(OutputStream& output);
// Puts the complete output under its name; with durable, the name on the disk too
// (synced says whether it got there). A refusal says why it was not put there.
Result placeOutput(OutputStream& output, bool durable);
// Removes what an unfinished output left. Async-signal-safe.
Abandoned abandonOutput(OutputStream& output);

// The output as the new content of the very file the input read: written aside in its
// folder, which the input's name gives, and never in place; splitLinks as in
// PlacementOptions. Refused when the name no longer leads to the file read.
Result openReplacement(OutputStream& output, const InputStream& input, bool splitLinks);
// Puts the complete replacement over the file read, keeping with keepTimes its times.
Result placeReplacement(OutputStream& output, bool keepTimes);
// Closes the replacement, put in place or abandoned.
void closeReplacement(OutputStream& output);

void closeInput(InputStream& input);
void closeOutput(OutputStream& output);
