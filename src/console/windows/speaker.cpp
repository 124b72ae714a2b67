// Tones on Windows: Beep plays a frequency for a time, so a tone that is started
// sounds for the delay that follows it.
#include "console/speaker.hpp"

#include "console/console.hpp"
#include "console/terminal.hpp"

#include <windows.h>

void openSpeaker(Speaker& speaker, const Terminal& terminal) {
    speaker = {};
    if (terminal.hasScreen && terminal.handle >= 0) speaker.device = terminal.handle;
}

void startTone(Speaker& speaker, Console&, unsigned hertz) {
    speaker.sounding = speaker.device >= 0 ? hertz : 0;
}

void stopTone(Speaker& speaker) {
    speaker.sounding = 0;
}

void delayMs(Speaker& speaker, unsigned milliseconds) {
    if (speaker.sounding >= 37 && speaker.sounding <= 32767)
        Beep(speaker.sounding, milliseconds);
    else
        Sleep(milliseconds);
}
