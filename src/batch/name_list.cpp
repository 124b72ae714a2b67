// Reading a list of names, NUL-separated, as find -print0 and git ls-files -z give it.
#include "batch/name_list.hpp"

#include "convert/streams.hpp"

#include <cstring>
#include <memory>

// Gathers the whole input in one string before any name is taken, since growing the string can
// move its bytes and the names are pointers into it.
Result readNameList(const char* path, NameList& list) {
    auto input = std::make_unique<InputStream>();
    if (std::strcmp(path, "-") == 0) {
        input->fd = 0;
    } else {
        Result opened = openInput(*input, path);
        if (!opened) return opened;
    }
    for (;;) {
        std::size_t got = readBlock(*input);
        if (got == 0) break;
        list.bytes.append(reinterpret_cast<const char*>(input->buffer), got);
    }
    Result read = input->reading;
    if (input->fd != 0) closeInput(*input);
    if (!read) return read;
    if (!list.bytes.empty() && list.bytes.back() != '\0') list.bytes.push_back('\0');
    // For the bytes a, NUL, NUL, b and the NUL added above, at goes 0, 2, 3, 5: two names and one
    // empty one.
    for (std::size_t at = 0; at < list.bytes.size();) {
        std::size_t length = std::strlen(list.bytes.data() + at);
        if (length == 0)
            ++list.emptyNames;
        else
            list.names.push_back(list.bytes.data() + at);
        at += length + 1;
    }
    return succeeded;
}
