// The run's two byte streams: fixed buffers over file descriptors, errors kept
// with the stream so that the driver can report them once at the end. Each file is
// opened through its folder, which stays open, so that deleting the input or
// removing an unfinished output later acts on the very file that was opened.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

// Half a mebibyte: larger reads cost the system less per byte, and the buffers stay
// well within 4 MiB.
inline constexpr std::size_t defaultBlockSize = 512 * 1024;
// Room for a whole converted block plus the vector kernels' overshoot.
inline constexpr std::size_t outputCapacity = 2 * defaultBlockSize + 256;

// What a file was when it was opened, to tell later whether a name still leads to it.
struct FileIdentity {
    bool known = false;   // the system told us
    int error = 0;        // why it did not
    bool regular = false; // a regular file, no device, pipe or folder
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0; // type and permission bits, where the system has them
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
};

// A name as opened: the folder it is in, held open, and the last part of the name.
struct OpenedName {
    int folderFd = -1;
    const char* path = nullptr; // the caller's name, which outlives the stream
    const char* leaf = nullptr; // its last part
    bool folderSyncable = false;
    bool folderShared = false; // the input's folder, opened once for both
};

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
    OpenedName name;
    FileIdentity opened;
    std::uint64_t written = 0; // bytes written to the file
    bool preallocated = false; // room was set aside beyond what is written
    bool synced = false;       // its data and its folder entry are on the disk
    int folderSyncError = 0;   // why the folder entry could not be put there
    // Set while the file holds an unfinished copy that may be removed; read by the
    // signal handlers, which remove it if the process dies meanwhile.
    volatile sig_atomic_t removable = 0;
    unsigned char buffer[outputCapacity];
};

enum class OutputOpening { opened, failed, sameAsInput, cannotTell };

// Opens for reading; false with errno set on failure.
bool openInput(InputStream& input, const char* path);
// Creates or empties the file, but never the input itself: that is refused untouched,
// and so is a file that may be the input when the system cannot tell (errno says why).
// A new file takes the input's permission bits; an existing one keeps its own.
OutputOpening openOutput(OutputStream& output, const char* path, const InputStream& input);
bool isRegularFile(const FileIdentity& file);
// The input's length when it was opened, if a regular file; 0 when the system cannot tell.
std::uint64_t inputLength(const InputStream& input);

// Fills the input buffer; 0 at the end of the input or after a read error.
std::size_t readBlock(InputStream& input);

void writeRepeated(OutputStream& output, unsigned char byte, std::uint64_t count);
// Makes room for count more bytes in the buffer, writing out what it holds if needed.
void reserveOutput(OutputStream& output, std::size_t count);
void flushOutput(OutputStream& output);
// Writes everything out and puts the file and its folder entry on the disk.
void syncOutput(OutputStream& output);

void closeInput(InputStream& input);
void closeOutput(OutputStream& output);
