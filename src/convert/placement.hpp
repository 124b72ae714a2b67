// Putting a file's new content under its name whole or not at all. The new version of
// a file F is written aside in F's folder and goes under F's name only once complete:
// a new F only if the name is still free, an existing F only if its name still leads
// to the file found at the start, which may be the very file the program read. A
// replaced F keeps its mode, its owner where the run may set it and, if asked, its
// times. On a failure or a fatal end nothing is left behind and F stays as it was.
//
// A replaced F keeps its extended attributes too, the access control list among them;
// one that cannot be kept refuses the replacement. A file that changed while it was
// converted is never replaced: its late write stays, checked again once it is swapped
// out. Through a symbolic link F is the file that the link leads to, written aside in
// that file's folder; the link stays a link.
//
// Where that cannot work (a device, a FIFO, a terminal, a folder the run may not write)
// F is written in place, if the caller allows it, and an unfinished copy is removed or
// emptied. A file of several links is written aside too and copied into the file only
// once complete, so that every name keeps leading to it.
//
// In order, with the descriptor fd that the caller keeps and writes to:
//   findPlacement      looks the name up; an existing file is opened, not changed, so
//                      the caller may check what was found (the input, say) first
//   openPlacement      decides how the file is written and opens where bytes go
//   completePlacement  puts the complete copy under its name (syncPlacement then
//                      puts the name on the disk), or instead
//   abandonPlacement   leaves nothing of an unfinished copy; also from a fatal end
// The folder stays open after fd is closed, for checks of the name later.
#pragma once

#include "convert/files.hpp"

#include <csignal>
#include <cstdint>

// Why a replacement is refused when the file it would replace was written meanwhile;
// the second when its new copy, under the name for a moment, was written to as well
// and is kept at aside.hidden.
inline constexpr Refusal changedWhileConverted{FailureCode::changedWhileConverted,
                                               "it changed while it was converted"};
inline constexpr Refusal changedAndCopyKept{
    FailureCode::changedAndCopyKept,
    "it changed while it was converted, and its new copy, written to meanwhile too, is kept"};
// Why a file read and replaced is not, when the check before the swap finds it changed.
inline constexpr Refusal changedWhileRead{FailureCode::other, "it changed while it was read"};

// asideCopiedIn: written aside, then copied into the file found, which keeps its names.
enum class PlacementWay : unsigned char {
    undecided,
    asideNew,
    asideReplacing,
    asideCopiedIn,
    inPlace
};

struct PlacementOptions {
    unsigned newMode = 0666;    // a new file's permission bits, less the umask
    bool inPlaceAllowed = true; // false: where aside cannot work, refuse instead
    // A file of several links is replaced aside too: its name gets a file of its own,
    // and its other names keep the old content.
    bool splitLinks = false;
    // An extended attribute that cannot be kept is left out rather than refused.
    bool attributesOptional = false;
    // The copy is looked at once it is made (its identity in Placement::file); else only
    // where a check after the swap needs it.
    bool copyLooked = true;
};

struct Placement {
    // The name written: the caller's, or through a symbolic link the file it leads to.
    OpenedName name;
    // What the name led to at the start, through a link if it is one; kind missing
    // for a free name. Only this file is ever replaced.
    FileIdentity found;
    bool throughLink = false; // the name is a symbolic link, written through
    PlacementWay way = PlacementWay::undecided;
    FileIdentity file;      // the file the bytes go to
    bool fileLater = false; // file is only known to be a regular file: see copyLooked
    int madeWith = -1;      // the copy's permission bits when made, or -1
    bool created = false;   // written in place into a file this run created
    Aside aside;
    // The replaced file could not be removed after the swap: it is at aside.hidden.
    bool displacedLeft = false;
    // The copy had the name for a moment and was written to there before the file that
    // changed was put back: it is kept at aside.hidden.
    bool copyKept = false;
    // Copying into the file found has begun: it is no longer as it was.
    bool copyStarted = false;
    bool attributesOptional = false;
    // The file found, open from findPlacement on where the system allows it: its
    // attributes come from it, and an output of several links is copied into it.
    int foundFd = -1;
    // Where the caller holds the file found open for reading until it is replaced (-1
    // once closed), or null: checked again once swapped out and removed, and put back if
    // it was written to meanwhile.
    const int* held = nullptr;
    // The path a symbolic link leads to, which name then names.
    char targetPath[4096] = "";
    // Where the writing stands; read by the fatal-end clean-up.
    volatile sig_atomic_t stage = 0;
};

// Looks path up through its folder (`shared`: a name whose folder may be taken) and,
// where it may be written in place, opens an existing file for writing without
// emptying it; a file only ever replaced aside is looked at, not opened. EISDIR for a
// folder.
Result findPlacement(Placement& placement, const char* path, const OpenedName* shared,
                     const PlacementOptions& options, int& fd);
// For a file read and then replaced aside under its name: the file as it was read is the
// one found, without a look now; whether its name still leads to it, unchanged, is
// checked at the swap.
Result findReplaced(Placement& placement, const char* path, const OpenedName* shared,
                    const FileIdentity& read);
// Opens where the bytes go: a file aside, or the file in place (emptied). Hold fatal
// ends around it: from its end on, abandonPlacement knows what to remove. The options
// are those given to findPlacement.
Result openPlacement(Placement& placement, const PlacementOptions& options, int& fd);

// How a complete copy of written bytes goes under its name: with the replaced file's
// times, and for an output copied in, on the disk (durable).
struct Completion {
    std::uint64_t written = 0;
    bool keepTimes = false;
    bool durable = false;
};
// The complete copy goes under its name; a refusal ("its name now leads to another
// file") leaves the name as it was and the copy to abandonPlacement.
Result completePlacement(Placement& placement, int fd, const Completion& completion);
// The folder on the disk, so that a crash cannot lose the name just given.
Result syncPlacement(const Placement& placement);

// What became of an unfinished copy.
enum class Abandoned : unsigned char {
    nothing,     // nothing to remove, or it was already put in place
    notWritten,  // nothing was made under the name
    leftAsItWas, // the existing file under the name is untouched
    removed,     // written in place: the file this run created is gone
    emptied,     // written in place: what was written is gone, the file stays empty
    notRemoved,  // written in place: it could be neither removed nor emptied
    leftover,    // the copy aside could not be removed: it is at aside.hidden
};
// Removes what an unfinished run wrote, at most once. Async-signal-safe.
Abandoned abandonPlacement(Placement& placement, int fd);

// What a file is to this run, with three answers: a check that cannot tell is a "no".
enum class FileMatch : unsigned char { different, same, cannotTell };
// The same file, as far as the system says: device and inode; equal inode, size and
// time on two devices may be one file seen through an overlay or a mirror.
FileMatch compareFiles(const FileIdentity& a, const FileIdentity& b);
