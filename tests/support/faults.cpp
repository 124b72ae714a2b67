// Faults on purpose, for the tests only: loaded with LD_PRELOAD into the real program,
// it makes system calls fail as the environment of the test asks. The program itself
// has no such switch.
//   TABULOSE_FAULT_CLOCK_AFTER=n   clock_gettime fails from its call n + 1 on
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>

namespace {

long limitFrom(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : -1;
}

} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* now) {
    using Real = int (*)(clockid_t, timespec*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    static long limit = limitFrom("TABULOSE_FAULT_CLOCK_AFTER");
    static long calls = 0;
    if (limit >= 0 && ++calls > limit) {
        errno = EINVAL;
        return -1;
    }
    return real(clock, now);
}
