// Fuzzes the console with any sequence of operations and bytes: code page 437 text,
// plain text, cursor moves, colours, clears, and disturbances after which the terminal
// shows junk, resizes that make it too small for the screen among them. The screen of the console
// that sends only changes must equal that of one that sends everything, in UTF-8 and in 7 bits.
//   a byte for the character set, then for each operation: a byte for its kind, then
//   what it needs
#include "console/console.hpp"
#include "support/console_operations.hpp"
#include "support/screen_grid.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Screen {
    ScreenGrid grid{80, 25};
    std::unique_ptr<Console> console = std::make_unique<Console>();
    explicit Screen(Charset charset) {
        openRecordedConsole(*console, 80, 25, ScreenGrid::receive, &grid, charset);
        clearScreen(*console);
    }
};

// Bytes the tests' terminal reads the way a terminal does; ESC and CAN would start or
// cancel sequences that the two consoles, sending different bytes, would then split.
std::string textFrom(const std::uint8_t* data, std::size_t& at, std::size_t size, bool plain) {
    std::size_t length = at < size ? data[at++] % 24 : 0;
    std::string text;
    for (; length > 0 && at < size; --length) {
        std::uint8_t byte = data[at++];
        if (plain) byte &= 0x7F; // plain text on a UTF-8 terminal
        if (byte == 0x1B || byte == 0x18) byte = 'e';
        text += static_cast<char>(byte);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Charset charset = data[0] % 2 == 0 ? Charset::utf8 : Charset::sevenBit;
    Screen tracked(charset);
    Screen untracked(charset);
    std::size_t at = 1;
    while (at < size) {
        unsigned kind = data[at++] % consoleOperationKinds;
        int column = at < size ? data[at] % 84 : 1;
        int row = at + 1 < size ? data[at + 1] % 28 : 1;
        std::string text;
        if (kind == 0 || kind == 1 || kind == consoleResize) at += 2;
        if (kind == 3 || kind == 4 || kind == 7) text = textFrom(data, at, size, kind != 3);
        for (Screen* screen : {&tracked, &untracked}) {
            // What a shell printed meanwhile, and where it left the cursor, once what was
            // sent before has arrived.
            bool disturbing = kind == consoleDisturbance || kind == consoleResize;
            if (disturbing) flushConsole(*screen->console);
            if (disturbing)
                screen->grid.play("\x1b[33m\x1b[" + std::to_string(row) + ";" +
                                  std::to_string(column) + "Hjunk\r\n$ ");
            if (screen == &untracked) forgetWhatIsShown(*screen->console);
            applyConsoleOperation(*screen->console, kind, column, row, text);
        }
    }
    flushConsole(*tracked.console);
    flushConsole(*untracked.console);
    for (int r = 1; r <= 25; ++r)
        if (tracked.grid.text(r) != untracked.grid.text(r) ||
            tracked.grid.colours(r) != untracked.grid.colours(r))
            std::abort();
    if (tracked.grid.row != untracked.grid.row || tracked.grid.column != untracked.grid.column)
        std::abort();
    return 0;
}
