// The console's operations: each goes to the screen model, which sends what differs
// through the output, while the terminal is followed before anything is drawn.
#include "console/console.hpp"

#include <charconv>
#include <cstdarg>

namespace {

constexpr std::string_view pausedNotice = "Screen paused until the terminal is 65x21";

Surface surfaceOf(Console& console) {
    return {console.output, console.terminal};
}

// The screen is in use: there is one, and it was not too small when first needed.
bool screenInUse(const Console& console) {
    return hasScreen(console) && !console.plainForGood;
}

bool largeEnough(const Terminal& terminal) {
    return terminal.columns >= usedColumns && terminal.rows >= usedRows;
}

// The longest unsigned 64-bit value has 20 digits, so 24 characters hold it and the conversion's
// error code needs no check. The digits are passed by pointer and length, with no terminating
// null.
template <typename Number> void printNumber(Console& console, Number value) {
    char digits[24];
    auto converted = std::to_chars(digits, digits + sizeof digits, value);
    printText(console, {digits, static_cast<std::size_t>(converted.ptr - digits)});
}

} // namespace

void openConsole(Console& console, int descriptor) {
    // The terminal comes first, because the output takes its handle from it.
    openTerminal(console.terminal, descriptor);
    openSystemOutput(console.output, console.terminal);
    // Disturbances counted up to here are taken as seen, so that the first refresh reacts only to
    // later ones.
    console.seenDisturbances = console.terminal.disturbances;
    refreshConsole(console);
}

void openRecordedConsole(Console& console, int columns, int rows,
                         void (*receive)(void*, const char*, std::size_t), void* context,
                         Charset charset, bool colour) {
    openRecordedTerminal(console.terminal, columns, rows, charset, colour);
    openRecordedOutput(console.output, receive, context);
    console.seenDisturbances = console.terminal.disturbances;
    refreshConsole(console);
}

Result closeConsole(Console& console) {
    flushConsole(console);
    // Given back only after the flush, so that the last drawing still goes to the terminal in the
    // console's own state.
    if (console.terminal.kind != nullptr) giveTerminalBack(console.terminal);
    return console.output.writing;
}

void clearScreen(Console& console) {
    if (!screenInUse(console)) return;
    // The size is followed before it is judged: a terminal found too small here turns the console
    // to plain text, and nothing later resets that.
    refreshConsole(console);
    if (!largeEnough(console.terminal)) {
        console.plainForGood = true;
        return;
    }
    clearModel(console.screen, surfaceOf(console));
}

void moveCursor(Console& console, int column, int row) {
    if (!screenInUse(console)) return;
    // Only the model's cursor moves here; no surface is passed, so nothing is sent yet.
    placeCursor(console.screen, column, row);
}

void setTextColor(Console& console, unsigned char colour) {
    ScreenModel& screen = console.screen;
    // Bits 4 to 6 stay from the old attribute; the low four bits and bit 7 come from colour. With
    // attribute 0x17 and colour 14 the result is 0x10 | 0x0E = 0x1E.
    screen.attribute = static_cast<unsigned char>((screen.attribute & 0x70) | (colour & 0x8F));
}

void writeText(Console& console, std::string_view cp437Text) {
    if (!screenInUse(console)) return;
    putText(console.screen, surfaceOf(console), cp437Text, console.screen.attribute, true);
}

void setCursorShape(Console& console, CursorShape shape) {
    if (!hasScreen(console)) return;
    putShape(console.screen, surfaceOf(console), shape);
}

void printText(Console& console, std::string_view text) {
    Output& output = console.output;
    if (!screenInUse(console)) {
        output.operations->text(output, text);
        return;
    }
    // Refreshed before drawn is read, since following the terminal can change whether the screen
    // is drawn.
    refreshConsole(console);
    // Not drawn: the text goes out plainly, where the terminal's cursor is.
    if (!console.screen.drawn) output.operations->text(output, text);
    // The model takes the text in both cases, so that a later painting includes it.
    putText(console.screen, surfaceOf(console), text, normalAttribute, false);
}

void printFormat(Console& console, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The characters from piece up to at are ordinary text not yet printed; they go out when a
    // directive or the end is reached.
    const char* piece = format;
    const char* at = format;
    while (*at != '\0') {
        if (*at != '%') {
            ++at;
            continue;
        }
        printText(console, {piece, static_cast<std::size_t>(at - piece)});
        const char* directive = at++;
        int longs = 0;
        for (; *at == 'l'; ++at)
            ++longs;
        switch (*at) {
        case 's':
            printText(console, va_arg(arguments, const char*));
            break;
        case 'u':
            // The count of l's picks the type va_arg reads, which must match what the caller
            // passed.
            if (longs == 0) printNumber(console, va_arg(arguments, unsigned));
            if (longs == 1) printNumber(console, va_arg(arguments, unsigned long));
            if (longs >= 2) printNumber(console, va_arg(arguments, unsigned long long));
            break;
        case '%':
            printText(console, "%");
            break;
        default: // not one of ours: shown as it stands
            // For "%d" this prints "%" and leaves at on the 'd', which then starts the next
            // ordinary piece; no argument is consumed. A lone "%" at the end is printed too, and
            // the loop stops at the null.
            printText(console, {directive, static_cast<std::size_t>(at - directive)});
            piece = at;
            continue;
        }
        piece = ++at;
    }
    printText(console, {piece, static_cast<std::size_t>(at - piece)});
    va_end(arguments);
}

void printScreenText(Console& console, std::string_view text) {
    // Without a screen in use the text is dropped, unlike printText, which sends it on to the file
    // or pipe.
    if (!screenInUse(console)) return;
    putText(console.screen, surfaceOf(console), text, normalAttribute, false);
}

bool printErrorLine(Console& console, std::string_view line) {
    bool onScreen = hasScreen(console) && console.terminal.errorsOnScreen;
    if (onScreen) printText(console, line);
    // Flushed in both cases, so that earlier output comes before a line the caller then writes
    // itself.
    flushConsole(console);
    return onScreen;
}

void ringBell(Console& console) {
    // Asks only for a screen, so the bell still rings after the console has fallen back to plain
    // text.
    if (!hasScreen(console)) return;
    console.output.operations->bell(console.output);
    finishStep(console.output);
}

void refreshConsole(Console& console) {
    Terminal& terminal = console.terminal;
    if (!terminal.hasScreen) return;
    followTerminal(terminal);
    // Compared for inequality only: several disturbances since the last refresh count as one.
    bool disturbed = terminal.disturbances != console.seenDisturbances;
    console.seenDisturbances = terminal.disturbances;
    // A screen given up for plain text is never drawn, nor the cursor hidden for it,
    // however large the terminal grows.
    bool large = largeEnough(terminal) && !console.plainForGood;
    followSurface(console.screen, surfaceOf(console), disturbed, large);
    bool pause = terminal.ours && !large && console.screen.ownsScreen;
    // The notice is drawn on entering the pause and again after a disturbance, not at every
    // refresh while the terminal stays small.
    if (pause && (!console.paused || disturbed))
        coverScreen(console.screen, surfaceOf(console), pausedNotice);
    console.paused = pause;
}

void flushConsole(Console& console) {
    // Settled before the step is finished, so that whatever settling adds to the buffer goes out
    // with it.
    if (hasScreen(console)) settleScreen(console.screen, surfaceOf(console));
    finishStep(console.output);
}
