// The output's buffer, the glyph of a code-page-437 character in each character set,
// and the recorded output of the tests, which speaks VT into a function of theirs.
#include "console/output.hpp"

#include "console/cp437.hpp"
#include "console/vt.hpp"

#include <array>
#include <cstring>

namespace {

void deliverRecorded(Output& output, const char* bytes, std::size_t count) {
    output.receive(output.context, bytes, count);
}

// Only the write step is the recorder's own; the escape sequences come from the same vtOperations
// that serves a descriptor.
constexpr OutputOperations recorded = vtOperations(deliverRecorded);

// Every byte as itself, for a console that shows code page 437.
constexpr auto identity = [] {
    // Kept for the whole run, because glyphFor hands out views into this table instead of copies.
    std::array<char, 256> all{};
    for (int value = 0; value < 256; ++value)
        all[static_cast<std::size_t>(value)] = static_cast<char>(value);
    return all;
}();

} // namespace

Glyph glyphFor(Charset charset, unsigned char cp437) {
    switch (charset) {
    case Charset::utf8:
        return {cp437ToUtf8(cp437)};
    case Charset::cp437:
        return {{&identity[cp437], 1}};
    case Charset::sevenBit:
        break;
    }
    SevenBitGlyph glyph = cp437ToSevenBit(cp437);
    return {glyph.byte, glyph.kind == SevenBitKind::lineDrawing, glyph.kind == SevenBitKind::block};
}

void openRecordedOutput(Output& output, void (*receive)(void*, const char*, std::size_t),
                        void* context) {
    output.operations = &recorded;
    output.receive = receive;
    output.context = context;
}

void gather(Output& output, const char* bytes, std::size_t count) {
    while (count > 0) {
        // A full buffer is written only when more bytes come, so bytes may stay here until
        // writeOut. With 8190 bytes used, a piece of 5 is split: 2 fill the buffer, it goes out,
        // and 3 start the next.
        if (output.used == sizeof output.buffer) writeOut(output);
        std::size_t room = sizeof output.buffer - output.used;
        std::size_t piece = count < room ? count : room;
        std::memcpy(output.buffer + output.used, bytes, piece);
        output.used += piece;
        bytes += piece;
        count -= piece;
    }
}

void gather(Output& output, std::string_view bytes) {
    gather(output, bytes.data(), bytes.size());
}

void writeOut(Output& output) {
    if (output.used == 0) return;
    std::size_t count = output.used;
    // Emptied even when the write is skipped after a failure, so that gather always finds room
    // again. bytesSent counts those dropped bytes too.
    output.used = 0;
    output.bytesSent += count;
    if (output.writing) output.operations->write(output, output.buffer, count);
}

void finishStep(Output& output) {
    // The bytes must be out before done lets another use the terminal. done is called even when
    // nothing was gathered.
    writeOut(output);
    output.operations->done(output);
}
