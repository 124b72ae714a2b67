// A replaced file's extended attributes on its copy, the access control list among
// them, set before the copy takes the name: read from the file itself, which the
// caller holds open, and on Linux only, where they are attributes like any other.
#include "convert/posix/attributes.hpp"

#include <cerrno>
#include <cstring>
#include <utility>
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
        for (std::size_t entry = 0; entry < 3; ++entry) {
            unsigned char* at = bytes + 4 + 8 * entry;
            at[0] = static_cast<unsigned char>(tags[entry]);
            at[2] = static_cast<unsigned char>((mode >> (3 * (2 - entry))) & 7);
            std::memset(at + 4, 0xff, 4); // no user or group id
        }
    }
};

bool startsWith(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The attribute named in words that outlive the run's next file: the well-known ones
// by what they are, the others by their namespace.
Result refused(const char* name, int error) {
    const std::pair<const char*, const char*> known[] = {
        {accessList, "its access control list cannot be kept"},
        {"system.posix_acl_default", "its default access control list cannot be kept"},
        {"security.capability", "its file capability (security.capability) cannot be kept"},
        {"security.selinux", "its SELinux context (security.selinux) cannot be kept"},
        {"security.", "an extended attribute of it in security.* cannot be kept"},
        {"trusted.", "an extended attribute of it in trusted.* cannot be kept"},
        {"user.", "an extended attribute of it in user.* cannot be kept"},
    };
    for (const auto& [prefix, text] : known)
        if (startsWith(name, prefix)) return refusal(text, error);
    return refusal("an extended attribute of it cannot be kept", error);
}

bool isUnsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

#endif

} // namespace

Result keepAttributes(int from, int to, unsigned mode, bool optional, bool inherited,
                      bool& modeGiven) {
    modeGiven = false;
#if defined(__linux__)
    // The system's own limits for a list of names and for one value.
    char names[65536];
    // Asked for a short list first: the kernel sets aside as much room as it is offered,
    // and most files have no attribute at all.
    ssize_t listed = from >= 0 ? ::flistxattr(from, names, 1024) : -1;
    if (listed < 0 && errno == ERANGE) listed = ::flistxattr(from, names, sizeof names);
    if (listed < 0) {
        int error = from >= 0 ? errno : EBADF;
        // A file system without them: the copy, beside it, has none either.
        if (isUnsupported(error)) return succeeded;
        if (optional) return succeeded;
        return refusal("its extended attributes cannot be read", error);
    }
    bool listCopied = false;
    unsigned char value[65536];
    for (const char* name = names; name < names + listed; name += std::strlen(name) + 1) {
        ssize_t size = ::fgetxattr(from, name, value, sizeof value);
        if (size < 0 && errno == ENODATA) continue; // removed meanwhile
        if (size < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(size), 0) != 0) {
            if (optional) continue;
            return refused(name, errno);
        }
        listCopied = listCopied || std::strcmp(name, accessList) == 0;
    }
    if (listCopied) {
        // Its list gave the copy the permission bits too.
        modeGiven = true;
        return succeeded;
    }
    if (!inherited) return succeeded;
    MinimalList minimal(mode);
    if (::fsetxattr(to, accessList, minimal.bytes, sizeof minimal.bytes, 0) == 0) {
        modeGiven = true;
        return succeeded;
    }
    // Without access control lists nothing was inherited: the mode is enough.
    if (isUnsupported(errno) || optional) return succeeded;
    return refused(accessList, errno);
#else
    (void)from, (void)to, (void)mode, (void)optional, (void)inherited;
    return succeeded;
#endif
}
