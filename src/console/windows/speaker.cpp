// Tones on Windows: Beep plays a frequency for a time, so a tone that is started
// sounds for the delay that follows it.
#include "console/speaker.hpp"

#include "console/console.hpp"
#include "console/terminal.hpp"

#include <windows.h>

namespace {
unsigned soundingHertz = 0; // the tone started and not yet stopped
} // namespace

void openSpeaker(Speaker& speaker, const Terminal& terminal) {
    speaker = {};
    if (terminal.hasScreen && terminal.handle >= 0) speaker.device = terminal.handle;
}

void startTone(Speaker& speaker, Console&, unsigned hertz) {
    soundingHertz = speaker.device >= 0 ? hertz : 0;
}

void stopTone(Speaker&) {
    soundingHertz = 0;
}

void delayMs(unsigned milliseconds) {
    if (soundingHertz >= 37 && soundingHertz <= 32767)
        Beep(soundingHertz, milliseconds);
    else
        Sleep(milliseconds);
}
