// A replaced file's extended attributes on its copy, the access control list among
// them, set before the copy takes the name: read from the file itself, which the
// caller holds open, and on Linux only, where they are attributes like any other.
#include "convert/posix/attributes.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

#if defined(__linux__)

constexpr char accessList[] = "system.posix_acl_access";

// An access control list of the three entries that the permission bits stand for, as
// the kernel reads it (little-endian). Set on the copy, it takes away any list the
// copy inherited from its folder, and gives it those bits.
struct MinimalList {
    unsigned char bytes[4 + 3 * 8] = {};
    explicit MinimalList(unsigned mode) {
        bytes[0] = 2;                               // the version
        const unsigned tags[] = {0x01, 0x04, 0x20}; // the owner, the group, the others
        for (int entry = 0; entry < 3; ++entry) {
            unsigned char* at = bytes + 4 + 8 * entry;
            at[0] = static_cast<unsigned char>(tags[entry]);
            at[2] = static_cast<unsigned char>((mode >> (3 * (2 - entry))) & 7);
            std::memset(at + 4, 0xff, 4); // no user or group id
        }
    }
};

Result refused(const char* name, int error, AttributeText& text) {
    if (std::strcmp(name, accessList) == 0)
        std::snprintf(text, sizeof text, "its access control list cannot be kept");
    else
        std::snprintf(text, sizeof text, "its extended attribute %.255s cannot be kept", name);
    return refusal(text, error);
}

bool isUnsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

#endif

} // namespace

Result keepAttributes(int from, int to, unsigned mode, bool optional, AttributeText& text,
                      bool& modeGiven) {
    modeGiven = false;
#if defined(__linux__)
    // The system's own limits for a list of names and for one value.
    char names[65536];
    ssize_t listed = from >= 0 ? ::flistxattr(from, names, sizeof names) : -1;
    if (listed < 0) {
        int error = from >= 0 ? errno : EBADF;
        // A file system without them: the copy, beside it, has none either.
        if (isUnsupported(error)) return succeeded;
        if (optional) return succeeded;
        std::snprintf(text, sizeof text, "its extended attributes cannot be read");
        return refusal(text, error);
    }
    bool listCopied = false;
    unsigned char value[65536];
    for (const char* name = names; name < names + listed; name += std::strlen(name) + 1) {
        ssize_t size = ::fgetxattr(from, name, value, sizeof value);
        if (size < 0 && errno == ENODATA) continue; // removed meanwhile
        if (size < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0) {
            if (optional) continue;
            return refused(name, errno, text);
        }
        listCopied = listCopied || std::strcmp(name, accessList) == 0;
    }
    if (listCopied) {
        // Its list gave the copy the permission bits too.
        modeGiven = true;
        return succeeded;
    }
    MinimalList minimal(mode);
    if (::fsetxattr(to, accessList, minimal.bytes, sizeof minimal.bytes, 0) == 0) {
        modeGiven = true;
        return succeeded;
    }
    // Without access control lists nothing was inherited: the mode is enough.
    if (isUnsupported(errno) || optional) return succeeded;
    return refused(accessList, errno, text);
#else
    (void)from, (void)to, (void)mode, (void)optional, (void)text;
    return succeeded;
#endif
}
