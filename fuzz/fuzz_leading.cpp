// Fuzzes the conversion of indentation only and the searches for a first change
// differentially: any input bytes, any number of spaces per tab, any block size, any
// room for the output; each must equal the byte-at-a-time references.
//   bytes 0-3: spacesPerTab   4-5: block size   6: rooms and cuts   7-: input
#include "convert/changes.hpp"
#include "convert/leading.hpp"
#include "convert/reference_leading.hpp"
#include "convert/test_inputs.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Pieces cut every blockSize bytes, or at random when cut says so.
struct Cutter {
    std::size_t blockSize;
    std::uint8_t cut;
    unsigned state;
    std::size_t next(std::size_t left) {
        state = state * 1103515245u + 12345u;
        std::size_t piece = (cut & 1) != 0 ? 1 + (state >> 16) % 300 : blockSize;
        return piece < left ? piece : left;
    }
};

// Each piece copied alone into a buffer of its size, so that a read past it shows.
std::unique_ptr<unsigned char[]> alone(const std::string& text, std::size_t at, std::size_t piece) {
    auto bytes = std::make_unique<unsigned char[]>(piece);
    std::memcpy(bytes.get(), text.data() + at, piece);
    return bytes;
}

std::string convert(const std::string& text, std::uint32_t spacesPerTab, Cutter cutter) {
    std::string output;
    LeadingState state;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t piece = cutter.next(text.size() - at);
        auto bytes = alone(text, at, piece);
        for (std::size_t done = 0; done < piece;) {
            // A room just large enough, or small enough to stop the conversion early.
            std::size_t enough = piece - done + state.pendingSpaces;
            cutter.state = cutter.state * 1103515245u + 12345u;
            std::size_t room = (cutter.cut & 2) != 0 ? 1 + (cutter.state >> 16) % 64 : enough;
            auto out = std::make_unique<unsigned char[]>(room);
            LeadingStep step = convertLeading(bytes.get() + done, piece - done, spacesPerTab, state,
                                              out.get(), room);
            if (step.written > room || (step.read == 0 && step.written == 0)) std::abort();
            if (room >= enough && step.read != piece - done) std::abort();
            output.append(reinterpret_cast<const char*>(out.get()), step.written);
            done += step.read;
        }
        at += piece;
    }
    output.append(state.pendingSpaces, ' ');
    if (state.bytesChanged != referenceConvertLeading(text, spacesPerTab).bytesChanged)
        std::abort();
    return output;
}

using Search = std::uint64_t (*)(const unsigned char*, std::size_t, std::uint32_t, ChangeSearch&);

std::uint64_t search(Search find, const std::string& text, std::uint32_t spacesPerTab,
                     Cutter cutter) {
    ChangeSearch state;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t piece = cutter.next(text.size() - at);
        std::uint64_t found = find(alone(text, at, piece).get(), piece, spacesPerTab, state);
        if (found != noChange) return found;
        at += piece;
    }
    return noChange;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 7) return 0;
    std::uint32_t picked;
    std::memcpy(&picked, data, 4);
    const std::uint32_t choices[] = {0, 1, 2, 3, 4, 7, 8, 14, 15, 16, 4294967295u, picked};
    std::uint32_t spacesPerTab = choices[picked % std::size(choices)];
    Cutter cutter{1 + (static_cast<std::size_t>(data[4]) << 8 | data[5]), data[6], data[6]};
    std::string text(reinterpret_cast<const char*>(data) + 7, size - 7);

    std::string leading = referenceConvertLeading(text, spacesPerTab).output;
    if (convert(text, spacesPerTab, cutter) != leading) std::abort();
    std::string whole = referenceConvert(text, spacesPerTab).output;
    if (search(findFirstChange, text, spacesPerTab, cutter) != firstDifference(text, whole))
        std::abort();
    if (search(findFirstLeadingChange, text, spacesPerTab, cutter) !=
        firstDifference(text, leading))
        std::abort();
    return 0;
}
