// The console's operations: each goes to the screen model, which sends what differs
// through the output, while the terminal is followed before anything is drawn.
#include "console/console.hpp"

#include "console/standard_error.hpp"

#include <cstdarg>
#include <cstdio>

namespace {

Surface surfaceOf(Console& console) {
    return {console.output, console.terminal};
}

} // namespace

void openConsole(Console& console, int descriptor) {
    openTerminal(console.terminal, descriptor);
    openSystemOutput(console.output, console.terminal);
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

int closeConsole(Console& console) {
    flushConsole(console);
    if (console.terminal.kind != nullptr) giveTerminalBack(console.terminal);
    return console.output.writeError;
}

void clearScreen(Console& console) {
    if (!hasScreen(console)) return;
    refreshConsole(console);
    clearModel(console.screen, surfaceOf(console));
}

void moveCursor(Console& console, int column, int row) {
    if (!hasScreen(console)) return;
    placeCursor(console.screen, column, row);
}

void setTextColor(Console& console, unsigned char colour) {
    ScreenModel& screen = console.screen;
    screen.attribute = static_cast<unsigned char>((screen.attribute & 0x70) | (colour & 0x8F));
}

void writeText(Console& console, std::string_view cp437Text) {
    if (!hasScreen(console)) return;
    putText(console.screen, surfaceOf(console), cp437Text, console.screen.attribute, true);
}

void setCursorShape(Console& console, CursorShape shape) {
    if (!hasScreen(console)) return;
    putShape(console.screen, surfaceOf(console), shape);
}

void printText(Console& console, std::string_view text) {
    Output& output = console.output;
    if (!hasScreen(console)) {
        output.operations->text(output, text);
        return;
    }
    refreshConsole(console);
    // Not drawn: the text goes out plainly, where the terminal's cursor is.
    if (!console.screen.drawn) output.operations->text(output, text);
    putText(console.screen, surfaceOf(console), text, normalAttribute, false);
}

void printFormat(Console& console, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    std::size_t count = static_cast<std::size_t>(length);
    printText(console, {text, count < sizeof text ? count : sizeof text - 1});
}

void printScreenText(Console& console, std::string_view text) {
    if (!hasScreen(console)) return;
    putText(console.screen, surfaceOf(console), text, normalAttribute, false);
}

void printErrorLine(Console& console, std::string_view line) {
    if (hasScreen(console) && console.terminal.errorsOnScreen) {
        printText(console, line);
        flushConsole(console);
        return;
    }
    flushConsole(console);
    writeToStandardError(line.data(), line.size());
}

void ringBell(Console& console) {
    if (!hasScreen(console)) return;
    console.output.operations->bell(console.output);
    finishStep(console.output);
}

void refreshConsole(Console& console) {
    Terminal& terminal = console.terminal;
    if (!terminal.hasScreen) return;
    followTerminal(terminal);
    bool disturbed = terminal.disturbances != console.seenDisturbances;
    console.seenDisturbances = terminal.disturbances;
    bool drawable = terminal.ours && terminal.columns >= usedColumns && terminal.rows >= usedRows;
    followSurface(console.screen, surfaceOf(console), disturbed, drawable);
}

void flushConsole(Console& console) {
    if (hasScreen(console)) settleScreen(console.screen, surfaceOf(console));
    finishStep(console.output);
}
