// An output stream over an unnamed temporary file, read back when done.
#pragma once

#include "convert/streams.hpp"

#include <cstdio>
#include <memory>
#include <string>

// Lends an OutputStream the descriptor of a temporary file, so that what is written through it can
// be read back as one string.
struct CapturedOutput {
    std::unique_ptr<OutputStream> stream = std::make_unique<OutputStream>();
    FILE* file = std::tmpfile();
    CapturedOutput() { stream->fd = fileno(file); }
    ~CapturedOutput() { std::fclose(file); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;
    std::string bytes() {
        flushOutput(*stream);
        std::string all;
        char chunk[65536];
        // Descriptor and FILE share one offset, which writing has left at the end.
        std::rewind(file);
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            all.append(chunk, got);
        return all;
    }
};
