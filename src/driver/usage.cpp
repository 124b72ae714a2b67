// The two pages as the program has always printed them, character for character.
#include "driver/usage.hpp"

#include "console/console.hpp"
#include "console/keyboard.hpp"
#include "console/process.hpp"
#include "driver/texts.hpp"

namespace {

constexpr const char* usagePage =
    "Example usage: Tabulose [options ].\n"
    "  -I <input file name>   To tell the utility the input file name.\n"
    "  -O <output file name>  To tell the utility the output file name.\n"
    "  -K                     To delete input file on exit.\n"
    "  -T                     To beep on exit.\n"
    "  -S                     To turn Fast & Stealth Mode on.\n"
    "  -D <number of spaces>  To change the number of spaces to tab on.\n";

constexpr const char* introductionPage =
    "Introduction  \n"
    "        As time goes by, more and more Mainframe Systems are being down\n"
    "sized to run on PC's. One of the biggest setbacks are file with Tabs & Spaces.\n"
    "You may want to change X amount of spaces to a tab to save space.\n"
    "Tabulose will convert X amount of spaces to a tab and put\n"
    "them on a new output file. files must be ASCII files.\n\n";

constexpr const char* prompt = "Press any key to continue:\n\n\n";

// The page and its prompt are on the screen before the wait begins.
void promptAndWait(Console& console, Keyboard& keyboard) {
    printText(console, prompt);
    flushConsole(console);
    waitKey(keyboard);
}

} // namespace

void showUsagePages(Console& console, Keyboard& keyboard) {
    // From the background, nothing is drawn until the keys can be read.
    takeKeyboard(keyboard);
    clearScreen(console);
    printText(console, "\n");
    printFormat(console, "%sDATE LAST REVISED: %s \n", titleLine, revisionDate);
    printText(console, usagePage);
    promptAndWait(console, keyboard);
    printText(console, introductionPage);
    promptAndWait(console, keyboard);
    exitProgram(0);
}
