// .editorconfig files read with libeditorconfig: the path made whole for it, and its
// answer turned into an indentation. The library reads the files up the folders at
// each lookup and keeps nothing from one to the next, so that readers on several
// threads share nothing.
#include "batch/editorconfig.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <editorconfig/editorconfig.h>

namespace {

// Appends the names of path to whole: "." and empty names left out, ".." taking back
// the name before it (none above the root). False when whole has no room for them.
bool appendNames(char* whole, std::size_t& length, const char* path) {
    for (const char* at = path; *at != '\0';) {
        const char* end = std::strchr(at, '/');
        if (end == nullptr) end = at + std::strlen(at);
        auto size = static_cast<std::size_t>(end - at);
        if (size == 2 && at[0] == '.' && at[1] == '.') {
            while (length > 0 && whole[length - 1] != '/')
                --length;
            if (length > 0) --length;
        } else if (size > 0 && !(size == 1 && at[0] == '.')) {
            if (length + 1 + size >= editorConfigPathCapacity) return false;
            whole[length++] = '/';
            std::memcpy(whole + length, at, size);
            length += size;
        }
        at = *end == '/' ? end + 1 : end;
    }
    whole[length] = '\0';
    return true;
}

// A whole number above 0 that fits, as indent_size and tab_width must be.
bool wholeNumber(const char* value, std::uint32_t& number) {
    if (value == nullptr || *value == '\0') return false;
    std::uint64_t read = 0;
    for (const char* at = value; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return false;
        read = read * 10 + static_cast<std::uint64_t>(*at - '0');
        if (read > UINT32_MAX) return false;
    }
    if (read == 0) return false;
    number = static_cast<std::uint32_t>(read);
    return true;
}

Indentation indentationOf(editorconfig_handle handle) {
    const char* style = nullptr;
    const char* size = nullptr;
    const char* width = nullptr;
    int count = editorconfig_handle_get_name_value_count(handle);
    for (int at = 0; at < count; ++at) {
        const char* name = nullptr;
        const char* value = nullptr;
        editorconfig_handle_get_name_value(handle, at, &name, &value);
        // The library gives the names, and the values of these, in lower case.
        if (std::strcmp(name, "indent_style") == 0) style = value;
        if (std::strcmp(name, "indent_size") == 0) size = value;
        if (std::strcmp(name, "tab_width") == 0) width = value;
    }
    Indentation found;
    if (style != nullptr && std::strcmp(style, "space") == 0) found.style = IndentStyle::spaces;
    if (style == nullptr || std::strcmp(style, "tab") != 0) return found;
    found.style = IndentStyle::tabs;
    // A size that is no number ("tab", or one to be passed over) leaves it to tab_width.
    if (!wholeNumber(size, found.spacesPerTab) && !wholeNumber(width, found.spacesPerTab))
        found.spacesPerTab = 4;
    return found;
}

} // namespace

bool editorConfigBuilt() {
    return true;
}

const char* editorConfigAbsence() {
    return "";
}

Result readIndentation(EditorConfigReader& reader, const char* path, Indentation& found) {
    found = Indentation{};
    std::size_t length = 0;
    if ((path[0] != '/' && !appendNames(reader.path, length, reader.workingFolder)) ||
        !appendNames(reader.path, length, path))
        return systemFailure(ENAMETOOLONG);
    editorconfig_handle handle = editorconfig_handle_init();
    if (handle == nullptr) return systemFailure(ENOMEM);
    int status = editorconfig_parse(reader.path, handle);
    Result result = succeeded;
    if (status == 0) {
        found = indentationOf(handle);
    } else if (status == EDITORCONFIG_PARSE_MEMORY_ERROR) {
        result = systemFailure(ENOMEM);
    } else {
        const char* file = editorconfig_handle_get_err_file(handle);
        if (status > 0)
            std::snprintf(reader.failure, sizeof reader.failure, "%s: line %d is not understood",
                          file != nullptr ? file : ".editorconfig", status);
        else
            std::snprintf(reader.failure, sizeof reader.failure, ".editorconfig: %s",
                          editorconfig_get_error_msg(status));
        result = refusal(reader.failure);
    }
    editorconfig_handle_destroy(handle);
    return result;
}
