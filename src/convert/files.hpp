// What the rules for files take from the system: a name's folder held open, names
// looked up in it, files identified, linked, renamed, removed and synced. Only the
// calls live in posix/files.cpp and windows/files.cpp; what is checked, in which
// order and with which message is written once, in placement.cpp and removal.cpp.
#pragma once

#include "base/result.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

// A device is a character or block device: a terminal, /dev/null; other is a FIFO,
// a pipe or a socket.
enum class FileKind : unsigned char { missing, regular, folder, link, device, other };

struct FileTime {
    std::int64_t seconds = 0;
    long nanoseconds = 0;
};

// What a file was when it was seen, to tell later whether a name still leads to it.
struct FileIdentity {
    bool known = false; // the system told us; a missing name is known too
    int error = 0;      // why it did not
    FileKind kind = FileKind::missing;
    std::uint64_t device = 0; // the volume on Windows
    std::uint64_t inode = 0;  // the file index on Windows
    std::uint32_t links = 0;
    unsigned mode = 0; // permission bits on POSIX, attributes on Windows
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::int64_t size = 0;
    FileTime accessed;
    FileTime modified;
    FileTime changed; // the file's status: a rename, a chmod, a touch -r
};

bool isRegularFile(const FileIdentity& file);
// The system says that nothing is under the name.
bool isMissing(const FileIdentity& file);
// Device and inode both equal.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// What the files of one folder share, looked up once for all of them. Unknown, each
// is taken at its most careful.
struct FolderTraits {
    bool known = false;
    // A new file in it inherits an access control list (a default one of the folder's).
    bool inheritsAccessList = true;
    // Its file system may keep a write's failure until the file is closed (NFS does).
    bool reportsOnClose = true;
};

// A name as opened: the folder it is in, held open on POSIX, and its last part.
struct OpenedName {
    int folderFd = -1;
    const char* path = nullptr;   // the caller's name, which outlives this
    const char* leaf = nullptr;   // its last part
    std::size_t folderLength = 0; // the part of path before the leaf
    bool folderSyncable = false;
    bool folderShared = false; // opened once for two names
    FileIdentity folder;       // the folder as opened
    FolderTraits traits;
};

// A hidden name of our own in a folder: ".tabulose-" and sixteen hex digits.
inline constexpr std::size_t hiddenNameCapacity = 32;

// A file written beside the output's name until it is complete.
struct Aside {
    bool unnamed = false; // it has no name at all yet (O_TMPFILE)
    // Its hidden name leads to it; read by the fatal-end clean-up.
    volatile sig_atomic_t named = 0;
    char hidden[hiddenNameCapacity] = "";
};

// The system's reason for "this file system cannot do that".
inline constexpr int unsupported = ENOSYS;

// Opens the folder that holds path; `shared`: a name already open whose folder is
// the same, taken instead of opening it twice.
Result openFolder(OpenedName& name, const char* path, const OpenedName* shared);
void closeFolder(OpenedName& name);
// What leaf in the name's folder is now: a link is reported as one unless followed.
FileIdentity lookUp(const OpenedName& name, const char* leaf, bool follow);
// What the symbolic link leaf in the name's folder holds: the path it leads to;
// `unsupported` where the system reads no such links.
Result readLink(const OpenedName& name, char (&target)[4096]);
// The folder's identity and traits, from its descriptor.
void learnFolder(OpenedName& name);
// What the folder's own path leads to now.
FileIdentity lookUpFolderAgain(const OpenedName& name);
FileIdentity identify(int fd);
bool isTerminal(int fd);
// The system lets this run replace the file under that name (a sticky folder may not).
bool mayReplaceName(const OpenedName& name, const FileIdentity& file);

// Opens the file for reading.
Result openToRead(const OpenedName& name, int& fd);
// Opens one of our hidden names in the name's folder for reading, never through a link
// and never waiting on what is no regular file.
Result openHiddenToRead(const OpenedName& name, const char* hidden, int& fd);
// Where the system lets a file that is about to be replaced stay open meanwhile (not
// on Windows, which then refuses to replace it).
bool replacedFileMayStayOpen();
// Opens an existing file for writing without emptying it, through a link only if
// follow (then creating what the link names, with mode, if it is missing).
Result openExisting(const OpenedName& name, bool follow, unsigned mode, int& fd);
// Creates the file under its name; EEXIST when the name is taken.
Result createInPlace(const OpenedName& name, unsigned mode, int& fd);
Result emptyFile(int fd);
// fd is closed either way; a failure is an error the file system kept till now.
Result closeFile(int fd);
// Asks the file system, as closing it would, for any error still pending on it,
// keeping fd open.
Result flushPending(int fd);
Result syncFile(int fd);
Result syncFolder(const OpenedName& name);

// A new file in the name's folder, unnamed where the file system can (with mode), else
// under a fresh hidden name (with namedMode, since others may open it by that name);
// EACCES, EPERM or EROFS where the run may not write there.
Result createAside(const OpenedName& name, unsigned mode, unsigned namedMode, Aside& aside,
                   int& fd);
// Gives an unnamed file a fresh hidden name (nothing to do for one that has it), so
// that from now on it lasts without this process.
Result nameAside(const OpenedName& name, Aside& aside, int fd);
// Puts it under leaf if that name is free (EEXIST otherwise); its hidden name goes.
Result linkAside(const OpenedName& name, Aside& aside, int fd, const char* leaf);
// Removes it: its hidden name, or nothing when it has none. Async-signal-safe.
Result discardAside(const OpenedName& name, Aside& aside, int fd);
// What a copy keeps of the file it replaces, which `from` (-1 for none) holds open.
struct Settling {
    const FileIdentity* replaced = nullptr; // null for a new file
    int from = -1;
    // The permission bits it was made with, before the umask; -1 where not known.
    int madeWith = -1;
    // Where the replaced file is found by its name when `from` is -1.
    const OpenedName* name = nullptr;
    bool keepTimes = false;
    // An extended attribute that cannot be kept is left out rather than refused.
    bool attributesOptional = false;
};
// Gives it what it keeps under its name: a replaced file's mode, owner where the run
// may set it, every extended attribute (the access control list too) and its times
// when asked; for a new file, what a new file has. A refusal names the attribute, in
// words that last.
Result settleAside(int fd, const Settling& settling);
// The whole of `from`, from its start, into `to`, which ends where it ends; room for it
// is set aside first where the file system can, so that a full disk shows before any
// byte of `to` changes.
Result copyContent(int from, int to);

// Renames within the folder; without replace, EEXIST when `to` is taken.
Result renameName(const OpenedName& name, const char* from, const char* to, bool replace);
// Swaps what the two names lead to; `unsupported` where the file system cannot.
Result exchangeNames(const OpenedName& name, const char* a, const char* b);
Result removeName(const OpenedName& name, const char* leaf);

// A number no other run of the program is likely to use now, for hidden names.
std::uint64_t uniqueNumber();
// A fresh hidden name: ".tabulose-" and sixteen hex digits, another at every call; the
// first eight are the same in every name this process makes.
void makeHiddenName(char (&name)[hiddenNameCapacity]);
// Whether leaf has the form of such a name: ours, written aside, never the user's file.
bool isHiddenName(const char* leaf);
// Whether it is one this process made (or, once in four billion, another's by chance).
bool isOwnHiddenName(const char* leaf);
