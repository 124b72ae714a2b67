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

void makeHiddenName(char (&name)[hiddenNameCapacity]) {
    // One count for the whole process, atomic since threads make names at once: two
    // names made at once differ, even where the system's number is the same for both.
    static std::atomic<std::uint64_t> count{0};
    std::uint64_t number = uniqueNumber() + 0x9e3779b97f4a7c15u * ++count;
    const char prefix[] = ".tabulose-";
    std::size_t at = 0;
    for (char c : prefix)
        if (c != '\0') name[at++] = c;
    for (int shift = 60; shift >= 0; shift -= 4)
        name[at++] = "0123456789abcdef"[(number >> shift) & 15];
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
