// Tones on POSIX: the Linux console's tone generator where the terminal has one, a
// bell elsewhere.
#include "console/speaker.hpp"

#include "console/console.hpp"

#include <cerrno>
#include <ctime>
#include <sys/ioctl.h>
#if defined(__linux__)
#include <linux/kd.h>
#endif

void openSpeaker(Speaker& speaker, const Console& console) {
    speaker = {};
    if (!console.hasScreen || console.sink != nullptr) return;
#if defined(KIOCSOUND)
    if (::ioctl(console.fd, KIOCSOUND, 0) == 0) {
        speaker.fd = console.fd;
        return;
    }
#endif
    speaker.bell = true;
}

void startTone(Speaker& speaker, Console& console, unsigned hertz) {
#if defined(KIOCSOUND)
    if (speaker.fd >= 0 && hertz > 0) {
        ::ioctl(speaker.fd, KIOCSOUND, static_cast<unsigned long>(1193180 / hertz));
        return;
    }
#endif
    if (speaker.bell) ringBell(console);
}

void stopTone(Speaker& speaker) {
#if defined(KIOCSOUND)
    if (speaker.fd >= 0) ::ioctl(speaker.fd, KIOCSOUND, 0);
#else
    (void)speaker;
#endif
}

void delayMs(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
