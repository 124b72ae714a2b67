// The conversion loop over blocks: runs cut by a block or piece boundary are carried
// in pendingSpaces, so every split of the input gives the same output.
#include "convert/convert.hpp"

#include "base/processor.hpp"
#include "convert/kernels.hpp"

// Feeds input to a kernel in pieces it can take and carries a run of spaces across every cut. A
// kernel starts with no run held back, so the run in counters.pendingSpaces is settled first; the
// kernel may then leave a new remainder there. convertSpaceRuns drives this from a stream, cutting
// blocks at the progress stops. finishConversion has to come last, or spaces ending the input are
// lost.
void convertBlockWith(Kernel kernel, const unsigned char* input, std::size_t count,
                      std::uint32_t spacesPerTab, ConversionCounters& counters,
                      OutputBuffer& output) {
    // Every space is a tab with 0 as with 1.
    std::uint32_t perTab = spacesPerTab == 0 ? 1 : spacesPerTab;
    while (count > 0 && !output.stopped) {
        if (counters.pendingSpaces > 0) {
            // The run held back goes on here, as far as this piece's spaces go.
            std::size_t more = spaceRunEnd(input, 0, count);
            // With perTab 4, 3 spaces held and 6 more make 9: two tabs go out and 1 space is left
            // over.
            std::uint64_t run = counters.pendingSpaces + static_cast<std::uint64_t>(more);
            std::uint64_t tabs = run / perTab;
            counters.bytesChanged += 3 * tabs;
            writeRepeated(output, '\t', tabs);
            counters.pendingSpaces = static_cast<std::uint32_t>(run % perTab);
            // The run may go on in the next piece, so the remainder stays held; only a different
            // byte after it settles it as plain spaces.
            if (more == count) return;
            writeRepeated(output, ' ', counters.pendingSpaces);
            counters.pendingSpaces = 0;
            input += more;
            count -= more;
        }
        std::size_t piece = count < maxKernelInput ? count : maxKernelInput;
        reserveOutput(output, piece + kernelSlack);
        output.used += kernel(input, piece, perTab, output.bytes + output.used, counters);
        input += piece;
        count -= piece;
    }
}

void convertBlock(const unsigned char* input, std::size_t count, std::uint32_t spacesPerTab,
                  ConversionCounters& counters, OutputBuffer& output) {
    convertBlockWith(chooseKernel(processorFeatures(), spacesPerTab).convert, input, count,
                     spacesPerTab, counters, output);
}

void finishConversion(ConversionCounters& counters, OutputBuffer& output) {
    writeRepeated(output, ' ', counters.pendingSpaces);
    counters.pendingSpaces = 0;
}

void convertSpaceRuns(InputStream& input, OutputBuffer& output, std::uint32_t spacesPerTab,
                      ConversionCounters& counters, ProgressHook hook) {
    Kernel kernel = chooseKernel(processorFeatures(), spacesPerTab).convert;
    // A first stop at 1 has the hook called after the first byte, so that it can name its next
    // stop early.
    std::uint64_t nextStop = hook.update != nullptr ? 1 : noMoreStops;
    while (!output.stopped) {
        std::size_t got = readBlock(input);
        if (got == 0) break;
        std::size_t done = 0;
        while (done < got) {
            std::size_t piece = got - done;
            // At position 100 with a stop at 150, a longer rest is cut to 50 bytes, so the hook is
            // called exactly there.
            if (nextStop - input.position < piece)
                piece = static_cast<std::size_t>(nextStop - input.position);
            convertBlockWith(kernel, input.buffer + done, piece, spacesPerTab, counters, output);
            done += piece;
            input.position += piece;
            if (hook.update != nullptr && (input.position == nextStop || done == got)) {
                nextStop = hook.update(hook.context, input.position);
                // A stop equal to the position would make the next piece 0 bytes long, and one
                // behind it would wrap the unsigned subtraction.
                if (nextStop <= input.position) nextStop = noMoreStops;
            }
        }
    }
    finishConversion(counters, output);
    flushOutput(output);
}
