// The speaker: real tones on a Linux virtual console, a terminal bell elsewhere.
#pragma once

struct Console;

struct Speaker {
    int fd = -1;       // a virtual console that takes KIOCSOUND, or -1
    bool bell = false; // no tone generator: one bell per tone
};

void openSpeaker(Speaker& speaker, const Console& console);
void startTone(Speaker& speaker, Console& console, unsigned hertz);
void stopTone(Speaker& speaker);
void delayMs(unsigned milliseconds);
