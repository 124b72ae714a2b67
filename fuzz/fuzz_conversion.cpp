// Fuzzes the conversion differentially: any input bytes, any number of spaces per
// tab, any kernel, any block size and any split into reads; output and count must
// equal the byte-at-a-time reference.
//   bytes 0-3: spacesPerTab   4: kernel   5-6: block size   7: how to cut   8-: input
#include "convert/convert.hpp"
#include "convert/kernels.hpp"
#include "convert/read_size.hpp"
#include "support/captured_output.hpp"
#include "support/reference_conversion.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int memoryFile(const char* name) {
    int fd = memfd_create(name, 0);
    if (fd < 0) std::abort();
    return fd;
}

void reset(int fd) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

std::uint64_t stopEvery = 0;
std::uint64_t stopHook(void*, std::uint64_t position) {
    return position + stopEvery;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    static const int inFd = memoryFile("input");
    static CapturedOutput captured;
    static auto input = std::make_unique<InputStream>();

    std::uint32_t picked;
    std::memcpy(&picked, data, 4);
    const std::uint32_t choices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 4294967295u, picked};
    std::uint32_t spacesPerTab = choices[picked % 11];
    // The kernels this processor runs that convert this run length, one picked.
    const KernelEntry* runnable[16];
    std::size_t kernels = 0;
    std::uint32_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    for (const KernelEntry* entry : builtKernels())
        if (kernels < std::size(runnable) && processorFeatures().hasAll(entry->needs) &&
            entry->fewestSpaces <= perTab && perTab <= entry->mostSpaces)
            runnable[kernels++] = entry;
    Kernel kernel = runnable[data[4] % kernels]->convert;
    std::size_t blockSize =
        1 + ((static_cast<std::size_t>(data[5]) << 8 | data[6]) * 7) % defaultBlockSize;
    std::uint8_t cut = data[7];
    std::string text(reinterpret_cast<const char*>(data) + 8, size - 8);
    ReferenceResult expected = referenceConvert(text, spacesPerTab);

    captured.collected.clear();
    OutputBuffer& output = *captured.buffer;
    ConversionCounters counters;
    if ((cut & 1) != 0) {
        // Pieces straight into the kernel, cut every blockSize bytes or at random.
        std::size_t at = 0;
        unsigned state = cut;
        while (at < text.size()) {
            state = state * 1103515245u + 12345u;
            std::size_t piece = (cut & 2) != 0 ? 1 + (state >> 16) % 300 : blockSize;
            if (piece > text.size() - at) piece = text.size() - at;
            convertBlockWith(kernel, reinterpret_cast<const unsigned char*>(text.data()) + at,
                             piece, spacesPerTab, counters, output);
            at += piece;
        }
        finishConversion(counters, output);
    } else {
        // The whole loop, reading blocks from a file and stopping where a hook asks.
        reset(inFd);
        if (write(inFd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
        lseek(inFd, 0, SEEK_SET);
        input->fd = inFd;
        input->reading = succeeded;
        input->position = 0;
        stopEvery = 1 + cut / 4;
        setReadSize(blockSize);
        convertSpaceRuns(*input, output, spacesPerTab, counters,
                         (cut & 2) != 0 ? ProgressHook{stopHook, nullptr} : ProgressHook{});
        setReadSize(0);
        if (input->position != text.size()) std::abort();
    }
    if (output.stopped || counters.pendingSpaces != 0) std::abort();
    if (counters.bytesChanged != expected.bytesChanged) std::abort();
    if (captured.bytes() != expected.output) std::abort();
    return 0;
}
