// Tones on POSIX: the Linux console's tone generator where the terminal has one, a
// bell elsewhere.
#include "console/speaker.hpp"

#include "console/console.hpp"
#include "console/terminal.hpp"

#include <cerrno>
#include <ctime>
#include <sys/ioctl.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

void openSpeaker(Speaker& speaker, const Terminal& terminal) {
    speaker = {};
    if (!terminal.hasScreen || terminal.handle < 0) return;
#if defined(KIOCSOUND)
    // A tone of 0 is silence, so this asks whether the terminal has a tone generator without
    // sounding it.
    if (::ioctl(static_cast<int>(terminal.handle), KIOCSOUND, 0) == 0) {
        speaker.device = terminal.handle;
        return;
    }
#endif
    speaker.bell = true;
}

void startTone(Speaker& speaker, Console& console, unsigned hertz) {
#if defined(KIOCSOUND)
    // Zero hertz must not reach the division. The call takes a period, not a frequency: 440 hertz
    // gives 2711. The tone lasts until stopTone.
    if (speaker.device >= 0 && hertz > 0) {
        ::ioctl(static_cast<int>(speaker.device), KIOCSOUND,
                static_cast<unsigned long>(1193180 / hertz));
        return;
    }
#endif
    if (speaker.bell) ringBell(console);
}

void stopTone(Speaker& speaker) {
#if defined(KIOCSOUND)
    if (speaker.device >= 0) ::ioctl(static_cast<int>(speaker.device), KIOCSOUND, 0);
#else
    (void)speaker;
#endif
}

void delayMs(Speaker&, unsigned milliseconds) {
    // The nanoseconds must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000};
    // A signal cuts the sleep short and leaves the remaining time in left, so the next call sleeps
    // only that.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
