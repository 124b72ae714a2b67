// The speaker: real tones where the terminal has a tone generator, a terminal bell
// elsewhere.
#pragma once

#include <cstdint>

struct Console;
struct Terminal;

struct Speaker {
    std::intptr_t device = -1; // the system's handle of a tone generator, or -1
    bool bell = false;         // no tone generator: one bell per tone
    // The tone started and not yet stopped, where a tone sounds only during a wait
    // (Windows' Beep plays a frequency for a time).
    unsigned sounding = 0;
};

void openSpeaker(Speaker& speaker, const Terminal& terminal);
void startTone(Speaker& speaker, Console& console, unsigned hertz);
void stopTone(Speaker& speaker);
// Waits that long, with the tone started sounding.
void delayMs(Speaker& speaker, unsigned milliseconds);
