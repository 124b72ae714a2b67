// Matching a name with a glob on Windows: as fnmatch matches, but letters in either
// case, as Windows compares names.
#include "batch/walk.hpp"

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A bracket expression at glob (just past '['): whether c is in it, and where it ends;
// null when the bracket is never closed, and it is then an ordinary character.
const char* matchBracket(const char* glob, char c, bool& in) {
    bool negated = *glob == '!' || *glob == '^';
    if (negated) ++glob;
    in = false;
    const char* at = glob;
    do {
        if (*at == '\0') return nullptr;
        char first = lower(*at);
        if (at[1] == '-' && at[2] != ']' && at[2] != '\0') {
            if (lower(c) >= first && lower(c) <= lower(at[2])) in = true;
            at += 3;
        } else {
            if (lower(c) == first) in = true;
            ++at;
        }
    } while (*at != ']');
    if (negated) in = !in;
    return at + 1;
}

} // namespace

bool nameMatches(const char* glob, const char* name) {
    const char* starGlob = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        bool in = false;
        const char* after = *glob == '[' ? matchBracket(glob + 1, *name, in) : nullptr;
        if (*glob == '*') {
            starGlob = ++glob;
            starName = name;
            continue;
        }
        if (after != nullptr ? in
                             : (*glob == '?' || (*glob != '\0' && lower(*glob) == lower(*name)))) {
            glob = after != nullptr ? after : glob + 1;
            ++name;
            continue;
        }
        if (starGlob == nullptr) return false;
        glob = starGlob;
        name = ++starName;
    }
    while (*glob == '*')
        ++glob;
    return *glob == '\0';
}
