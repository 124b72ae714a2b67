// One file converted where it is, in three steps: a look at what it is; its conversion
// into the job's buffer, whose sink opens the new file aside only at the first tab; and
// the new file put over the original, only when whole.
#pragma once

#include "batch/editorconfig.hpp"
#include "batch/outcome.hpp"
#include "batch/release.hpp"
#include "batch/settings.hpp"
#include "convert/convert.hpp"
#include "convert/sink.hpp"
#include "convert/streams.hpp"

#include <atomic>

// A job's own buffers and files, used for one file after another.
struct FileJob {
    InputStream input;
    OutputBuffer converted; // its sink is the file's own, set for each file
    OutputStream output;    // the new file aside
    // Where the bytes done are counted for the progress line: each block as it is read,
    // and what is left of a file as it ends; null for none.
    std::atomic<std::uint64_t>* bytesDone = nullptr;
    // Replaced files waiting to be closed off the job's way: by its own releaser where
    // it has a table of descriptors of its own, else by the pool's.
    Releaser releaser;
    PendingReleases releases;
    // With a table of descriptors of its own: its own copy of the folder of the walk's
    // opening ownFolderSerial (0: none).
    bool ownsDescriptors = false;
    int ownFolderFd = -1;
    std::uint64_t ownFolderSerial = 0;
    // Chosen once for the run by the spaces per tab, since asking the processor costs
    // microseconds; null: chosen for each file.
    Kernel kernel = nullptr;
    // With --editorconfig, the job's own reader of them.
    EditorConfigReader editorConfig;
    bool editorConfigOpen = false;
    // The walk's opening of the folder of the files given now (0: none), and the one
    // whose identity and traits were learned, once for all its files that change.
    std::uint64_t folderSerial = 0;
    std::uint64_t learnedSerial = 0;
    FileIdentity learnedFolder;
    FolderTraits learnedTraits;
};

// How one file is converted: the run's own settings, or what its .editorconfig says.
struct FileRule {
    std::uint32_t spacesPerTab = 4;
    bool leading = false; // indentation only
};

// Converts leaf in the open folder folderFd (or the file at path leaf where there is no
// such folder). Skips what is no regular file, a link, a file with a NUL byte and one
// with several links (the last two unless settings.force, which keeps a sparse file's
// holes). Once stop is set it ends at the next block, leaving the file as it was:
// Outcome::interrupted. With settings.check it only reads as far as the first change,
// and then on only for a NUL byte (unless forced): converted means it would change.
FileResult convertFoundFile(FileJob& job, int folderFd, const char* leaf,
                            const BatchSettings& settings, const FileRule& rule,
                            const std::atomic<bool>& stop);
// The search of an open input: converted when it would change. A regular file is read
// as far as it was when opened.
FileResult searchForChange(InputStream& input, const FileRule& rule, bool force,
                           const std::atomic<bool>& stop);
