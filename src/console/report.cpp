// The one form of every failure's line, and where it goes.
#include "console/report.hpp"

#include "console/console.hpp"
#include "console/standard_error.hpp"

#include <cstring>

std::size_t formatReport(char* line, const char* program, const char* name, const char* context,
                         const Result& result) {
    std::size_t used = 0;
    const std::size_t room = reportCapacity - 2; // the line break and the end always fit
    auto put = [&](const char* text) {
        std::size_t length = std::strlen(text);
        if (length > room - used) length = room - used;
        std::memcpy(line + used, text, length);
        used += length;
    };
    put(program);
    const char* reason = result.error != 0 ? std::strerror(result.error) : nullptr;
    for (const char* part : {name, context, result.what, reason}) {
        if (part == nullptr) continue;
        put(": ");
        put(part);
    }
    line[used++] = '\n';
    line[used] = '\0';
    return used;
}

void report(const Reporter& reporter, const char* name, const char* context, const Result& result) {
    char line[reportCapacity + 1];
    std::size_t length = formatReport(line, reporter.program, name, context, result);
    if (reporter.console != nullptr)
        printErrorLine(*reporter.console, {line, length});
    else
        writeToStandardError(line, length);
}

void report(const Reporter& reporter, const char* name, const Result& result) {
    report(reporter, name, nullptr, result);
}
