// What the rules for files share on every system: comparing what the system said
// about two files, and making hidden names.
#include "convert/files.hpp"

#include <atomic>

bool isRegularFile(const FileIdentity& file) {
    return file.known && file.kind == FileKind::regular;
}

bool isMissing(const FileIdentity& file) {
    return file.known && file.kind == FileKind::missing;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
    return a.known && b.known && a.kind != FileKind::missing && b.kind != FileKind::missing &&
           a.device == b.device && a.inode == b.inode;
}

namespace {

const char hexDigits[] = "0123456789abcdef";

// The system's number for this process, asked once: the high half of every hidden name
// this process makes, so that a walk tells the names of its own jobs at work from those
// that another run left, and the start of the low half's count. Set by the first thread
// to ask, without a guarded static, which would need the C++ runtime; its high half is
// never 0, which stands for not yet.
std::uint64_t processSeed() {
    static std::atomic<std::uint64_t> seed{0};
    std::uint64_t known = seed.load(std::memory_order_acquire);
    if (known != 0) return known;
    std::uint64_t fresh = uniqueNumber();
    if ((fresh >> 32) == 0) fresh |= std::uint64_t{1} << 32;
    return seed.compare_exchange_strong(known, fresh) ? fresh : known;
}

std::uint32_t processMark() {
    return static_cast<std::uint32_t>(processSeed() >> 32);
}

} // namespace

void makeHiddenName(char (&name)[hiddenNameCapacity]) {
    // One count for the whole process, atomic since threads make names at once: two
    // names made at once differ. A clash with another's name is tried again.
    static std::atomic<std::uint64_t> count{0};
    std::uint64_t low = (processSeed() + 0x9e3779b97f4a7c15u * ++count) & 0xffffffffu;
    std::uint64_t number = std::uint64_t{processMark()} << 32 | low;
    const char prefix[] = ".tabulose-";
    std::size_t at = 0;
    for (char c : prefix)
        if (c != '\0') name[at++] = c;
    for (int shift = 60; shift >= 0; shift -= 4)
        name[at++] = hexDigits[(number >> shift) & 15];
    name[at] = '\0';
}

bool isHiddenName(const char* leaf) {
    const char prefix[] = ".tabulose-";
    for (std::size_t at = 0; prefix[at] != '\0'; ++at)
        if (leaf[at] != prefix[at]) return false;
    const char* digits = leaf + sizeof prefix - 1;
    for (int at = 0; at < 16; ++at)
        if (!((digits[at] >= '0' && digits[at] <= '9') || (digits[at] >= 'a' && digits[at] <= 'f')))
            return false;
    return digits[16] == '\0';
}

bool isOwnHiddenName(const char* leaf) {
    if (!isHiddenName(leaf)) return false;
    const char* digits = leaf + sizeof ".tabulose-" - 1;
    std::uint32_t mark = processMark();
    for (int at = 0; at < 8; ++at)
        if (digits[at] != hexDigits[(mark >> (28 - 4 * at)) & 15]) return false;
    return true;
}
