// The streams' buffers and their files, the same on every system: what is written
// goes into the output's buffer, which the system's part writes out when it is full;
// which file the output is, and how it gets its name, is decided here.
#include "convert/streams.hpp"

#include "convert/streams_system.hpp"

namespace {

// The output found may be no file to write: the input, or the program's own stream.
Result refusedTarget(const FileIdentity& found, const InputStream& input, int fd) {
    switch (compareFiles(found, input.opened)) {
    case FileMatch::same:
        return refusal(outputIsInput);
    case FileMatch::cannotTell:
        return refusal(outputMayBeInput, found.known ? input.opened.error : found.error);
    case FileMatch::different:
        break;
    }
    // A null device may be both; anything else would get the messages in its data.
    if (found.kind == FileKind::device && !isTerminal(fd)) return succeeded;
    if (compareFiles(found, identify(1)) == FileMatch::same) return refusal(outputIsStandardOutput);
    if (compareFiles(found, identify(2)) == FileMatch::same) return refusal(outputIsStandardError);
    return succeeded;
}

// A new file's counts and flags, before any byte goes to it.
void startOutput(OutputStream& output) {
    output.writing = succeeded;
    output.written = 0;
    output.preallocated = false;
    output.synced = notSynced;
}

} // namespace

std::uint64_t inputLength(const InputStream& input) {
    if (!isRegularFile(input.opened) || input.opened.size < 0) return 0;
    return static_cast<std::uint64_t>(input.opened.size);
}

OutputSink outputSink(OutputStream& output) {
    auto take = [](void* context, const unsigned char* bytes, std::size_t count) {
        auto& stream = *static_cast<OutputStream*>(context);
        writeOutput(stream, bytes, count);
        return stream.writing.ok();
    };
    return {take, &output};
}

Result openInput(InputStream& input, const char* path) {
    input.reading = succeeded;
    input.position = 0;
    input.fd = -1;
    Result opened = openFolder(input.name, path, nullptr);
    if (opened) opened = openToRead(input.name, input.fd);
    if (!opened) {
        closeFolder(input.name);
        return opened;
    }
    input.opened = identify(input.fd);
    return succeeded;
}

Result openOutput(OutputStream& output, const char* path, const InputStream& input) {
    startOutput(output);
    PlacementOptions options;
    // A new file is no more readable than the input, as with cp.
    if (input.opened.known) options.newMode = input.opened.mode & 0777;
    Placement& place = output.place;
    Result opened = findPlacement(place, path, &input.name, options, output.fd);
    if (opened && !isMissing(place.found)) opened = refusedTarget(place.found, input, output.fd);
    if (opened) opened = openPlacement(place, options, output.fd);
    if (opened) {
        setAsideRoom(output, input);
        return succeeded;
    }
    if (output.fd >= 0) {
        // Nothing was written: what closing it says matters no more.
        [[maybe_unused]] Result closed = closeFile(output.fd);
    }
    output.fd = -1;
    closeFolder(place.name);
    return opened;
}

void syncOutput(OutputStream& output) {
    giveBackRoom(output);
    // Only a regular file is a copy that can be put on a disk.
    if (!output.writing || !isRegularFile(output.place.file)) return;
    output.writing = syncFile(output.fd);
}

void endOutput(OutputStream& output) {
    giveBackRoom(output);
    if (!output.writing || output.fd < 0) return;
    // Where the file system said every failure at the write already, nothing is pending.
    if (!output.place.name.traits.reportsOnClose) return;
    output.writing = flushPending(output.fd);
}

Result placeOutput(OutputStream& output, bool durable) {
    Completion completion;
    completion.written = output.written;
    completion.durable = durable;
    Result placed = completePlacement(output.place, output.fd, completion);
    if (!placed || !durable || !isRegularFile(output.place.file)) return placed;
    output.synced = syncPlacement(output.place);
    return placed;
}

Abandoned abandonOutput(OutputStream& output) {
    return abandonPlacement(output.place, output.fd);
}

Result openReplacement(OutputStream& output, const InputStream& input, bool splitLinks) {
    startOutput(output);
    PlacementOptions options;
    options.inPlaceAllowed = false;
    options.splitLinks = splitLinks;
    // Nothing checks the copy before the swap, which checks the name.
    options.copyLooked = false;
    Placement& place = output.place;
    int fd = -1;
    // Held open until it is replaced: what was read is what is compared, and what its
    // attributes come from.
    Result why = findReplaced(place, input.name.path, &input.name, input.opened);
    place.held = &input.fd;
    if (why) why = openPlacement(place, options, fd);
    if (!why) {
        if (fd >= 0) {
            // Nothing was written: what closing it says matters no more.
            [[maybe_unused]] Result closed = closeFile(fd);
        }
        closeFolder(place.name);
        output.fd = -1;
        return why;
    }
    output.fd = fd;
    setAsideRoom(output, input);
    return succeeded;
}

Result placeReplacement(OutputStream& output, bool keepTimes) {
    Completion completion;
    completion.written = output.written;
    completion.keepTimes = keepTimes;
    return completePlacement(output.place, output.fd, completion);
}

void closeReplacement(OutputStream& output) {
    closeOutput(output);
    closeFolder(output.place.name);
}

void closeInput(InputStream& input) {
    if (input.fd < 0) return;
    Result closed = closeFile(input.fd);
    input.fd = -1;
    if (input.reading) input.reading = closed;
}

void closeOutput(OutputStream& output) {
    if (output.fd < 0) return;
    Result closed = closeFile(output.fd);
    output.fd = -1;
    if (output.writing) output.writing = closed;
}
