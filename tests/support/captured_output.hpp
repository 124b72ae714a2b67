// The conversion's output collected in memory, through a sink of its own.
#pragma once

#include "convert/sink.hpp"

#include <memory>
#include <string>

// Gives a conversion an OutputBuffer whose sink appends to a string. bytes() flushes first, as the
// buffer may still hold output. The sink keeps the address of collected, so a copy would write
// into the original's string.
struct CapturedOutput {
    std::unique_ptr<OutputBuffer> buffer = std::make_unique<OutputBuffer>();
    std::string collected;
    CapturedOutput() { setSink(*buffer, {collect, &collected}); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    std::string bytes() {
        flushOutput(*buffer);
        return collected;
    }
    static bool collect(void* context, const unsigned char* bytes, std::size_t count) {
        static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
        return true;
    }
};
