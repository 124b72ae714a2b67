// The progress line: what it says, and how it stands at the foot of standard error.
#include "batch/progress_line.hpp"

#include "batch/system.hpp"
#include "batch/terminal.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A size with one decimal in the unit that keeps it below 1024.
void formatSize(char* text, std::size_t capacity, std::uint64_t bytes, const char* suffix) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (bytes < 1024) {
        std::snprintf(text, capacity, "%llu B%s", static_cast<unsigned long long>(bytes), suffix);
        return;
    }
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    std::snprintf(text, capacity, "%.1f %s%s", value, units[unit], suffix);
}

// Of files and of bytes, the smaller share done leads the estimate less astray: many
// small files cost by their number, a few large ones by their bytes.
double shareDone(const ProgressFigures& figures) {
    double files = figures.filesTotal > 0 ? static_cast<double>(figures.filesDone) /
                                                static_cast<double>(figures.filesTotal)
                                          : 1.0;
    double bytes = figures.bytesTotal > 0 ? static_cast<double>(figures.bytesDone) /
                                                static_cast<double>(figures.bytesTotal)
                                          : files;
    return files < bytes ? files : bytes;
}

// Text from the row's start, whatever stood behind it erased, the cursor back at the
// start; the length of the text as drawn. The width is read at each draw, so that a
// terminal made narrower cuts the next line, and the line is never as wide as the
// terminal: one that fills the last column might wrap.
std::size_t putRow(const StatusOutput& output, const char* text, std::size_t length) {
    constexpr std::size_t capacity = 256;
    int columns = standardErrorColumns();
    std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    if (room > capacity) room = capacity;
    if (length > room) length = room;
    char line[capacity + lineErasureBlanks + 2 * lineEdgeBytes];
    std::size_t used = writeLineStart(line);
    std::memcpy(line + used, text, length);
    used += length;
    std::size_t before = output.shown < room ? output.shown : room;
    used += writeLineEnd(line + used, before > length ? before - length : 0);
    writeStandardError(line, used);
    return length;
}

} // namespace

std::size_t formatProgress(char* line, std::size_t capacity, const ProgressFigures& figures) {
    const char* more = figures.totalsFinal ? "" : "+";
    char done[32];
    char total[32];
    char rate[32];
    formatSize(done, sizeof done, figures.bytesDone, "");
    formatSize(total, sizeof total, figures.bytesTotal, more);
    double perSecond =
        figures.seconds > 0 ? static_cast<double>(figures.bytesDone) / figures.seconds : 0;
    formatSize(rate, sizeof rate, static_cast<std::uint64_t>(perSecond), "/s");
    int length =
        std::snprintf(line, capacity, "%llu of %llu%s files, %s of %s, %s",
                      static_cast<unsigned long long>(figures.filesDone),
                      static_cast<unsigned long long>(figures.filesTotal), more, done, total, rate);
    if (length < 0) return 0;
    std::size_t used = static_cast<std::size_t>(length) < capacity
                           ? static_cast<std::size_t>(length)
                           : capacity - 1;
    double share = shareDone(figures);
    if (figures.totalsFinal && share > 0 && share < 1 && used < capacity) {
        auto left =
            static_cast<unsigned long long>(std::llround(figures.seconds * (1 - share) / share));
        int added = left >= 3600
                        ? std::snprintf(line + used, capacity - used, ", %llu:%02llu:%02llu left",
                                        left / 3600, left / 60 % 60, left % 60)
                        : std::snprintf(line + used, capacity - used, ", %llu:%02llu left",
                                        left / 60, left % 60);
        if (added > 0) used += static_cast<std::size_t>(added);
        if (used >= capacity) used = capacity - 1;
    }
    return used;
}

void writeStatusLine(StatusOutput& output, const char* line, std::size_t length) {
    clearProgress(output);
    writeStandardError(line, length);
}

void drawProgress(StatusOutput& output, const char* text, std::size_t length) {
    if (!output.progress || !takeLineTerminal()) return;
    length = putRow(output, text, length);
    output.shown = length > 0 ? length : 1;
}

void clearProgress(StatusOutput& output) {
    if (output.shown == 0) return;
    putRow(output, "", 0);
    output.shown = 0;
}
