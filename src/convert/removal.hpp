// Deleting the input once its copy is complete, and removing an unfinished output:
// only ever the file that was opened, found again through the folder it was opened in.
#pragma once

#include "convert/streams.hpp"

enum class InputDeletion { allowed, alreadyGone, refused };

struct DeletionCheck {
    InputDeletion verdict = InputDeletion::allowed;
    const char* reason = nullptr; // in plain words, when refused
    int error = 0;                // the system's reason to add to it, or 0
};

// The input may go when its name still leads to the regular file that was read and
// that did not change meanwhile, and the output is a regular file still under its
// name, on the disk with its folder entry.
DeletionCheck checkInputDeletion(const InputStream& input, const OutputStream& output);
// Deletes it through its folder, then puts the folder on the disk; false with errno.
bool deleteInput(const InputStream& input);

// Removes the output when it is still the unfinished regular file this run opened,
// under the same name; true when it did. Async-signal-safe, and done at most once.
bool removeIncompleteOutput(OutputStream& output);
