// The one form of every failure's line, and where it goes.
#include "console/report.hpp"

#include "console/console.hpp"
#include "console/reason.hpp"
#include "console/standard_error.hpp"

#include <cstring>

namespace {

std::size_t lengthOf(const char* text) {
    // Null counts as empty, so put can be handed a missing ending or program as it is.
    return text != nullptr ? std::strlen(text) : 0;
}

} // namespace

std::size_t formatReport(char* line, const char* program, const char* name, const char* context,
                         const Result& result) {
    std::size_t used = 0;
    const std::size_t room = reportCapacity - 2; // the line break and the end always fit
    auto put = [&](const char* text, std::size_t most) {
        std::size_t length = lengthOf(text);
        if (length > most) length = most;
        // used never passes room, so this unsigned subtraction cannot wrap.
        if (length > room - used) length = room - used;
        // A null text has length 0 and must not reach memcpy, not even for no bytes.
        if (length != 0) std::memcpy(line + used, text, length);
        used += length;
    };
    const char* reason = result.error != 0 ? systemReason(result.error) : nullptr;
    // Each part, and the name it ends in.
    const char* const after[][2] = {{context, nullptr},
                                    {result.what, result.what != nullptr ? result.ending : nullptr},
                                    {reason, nullptr}};
    // What follows the name is measured first, two bytes for each ": " included, so that the name
    // alone gives way.
    std::size_t afterName = 0;
    for (const auto& [text, ending] : after)
        if (text != nullptr) afterName += 2 + std::strlen(text) + lengthOf(ending);
    put(program, room);
    if (name != nullptr) {
        put(": ", room);
        // With "tabulose: " written, used is 10; if 40 bytes must follow, the name gets at most
        // 16894 - 10 - 40 = 16844. The comparison comes first because the difference would wrap
        // when the later parts leave no room.
        put(name, room - used > afterName ? room - used - afterName : 0);
    }
    for (const auto& [text, ending] : after) {
        if (text == nullptr) continue;
        put(": ", room);
        put(text, room);
        put(ending, room);
    }
    line[used++] = '\n';
    line[used] = '\0';
    return used;
}

void reportFixedLine(const Reporter& reporter, std::string_view line) {
    // Standard error is the way out both without a console and when printErrorLine returns false.
    if (reporter.console != nullptr && printErrorLine(*reporter.console, line)) return;
    writeToStandardError(line.data(), line.size());
}

void report(const Reporter& reporter, const char* name, const char* context, const Result& result) {
    char line[reportCapacity + 1];
    std::size_t length = formatReport(line, reporter.program, name, context, result);
    reportFixedLine(reporter, {line, length});
}

void report(const Reporter& reporter, const char* name, const Result& result) {
    report(reporter, name, nullptr, result);
}

void prepareReport(PreparedReport& prepared, const Reporter& reporter, const char* name,
                   const char* context, const Result& result) {
    // The length returned counts the line break, so it is at least 1; taking that off lets
    // reportPrepared put a tail before the break.
    prepared.length = formatReport(prepared.line, reporter.program, name, context, result) - 1;
}

void reportPrepared(const PreparedReport& prepared, const char* tail) {
    if (prepared.length == 0) return;
    char line[reportCapacity + 1];
    std::memcpy(line, prepared.line, prepared.length);
    std::size_t used = prepared.length;
    // A long tail is cut at reportCapacity, which leaves the array's last byte for the line break.
    for (; tail != nullptr && *tail != '\0' && used < reportCapacity; ++tail)
        line[used++] = *tail;
    line[used++] = '\n';
    writeToStandardError(line, used);
}
