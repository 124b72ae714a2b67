// Standard input to standard output: a stream has no place to be replaced in and no
// size to stop at, so it is converted whole, NUL bytes and all, as it comes.
#include "batch/filter.hpp"

#include "convert/convert.hpp"
#include "convert/leading.hpp"

#include <memory>

namespace {

// Passes a stream through the converter block by block: what is read is converted into a buffer,
// whose sink writes it out, while a check only searches the input. The streams and the buffer
// share one heap object for the call.
struct Filter {
    InputStream input;
    OutputBuffer converted;
    OutputStream output;
};

bool takeFiltered(void* context, const unsigned char* bytes, std::size_t count) {
    OutputStream& output = *static_cast<OutputStream*>(context);
    writeOutput(output, bytes, count);
    // The failure itself stays in output.writing, where filterStandardInput looks for it after the
    // flush.
    return output.writing.ok();
}

} // namespace

FileResult filterStandardInput(const BatchSettings& settings, const std::atomic<bool>& stop) {
    auto filter = std::make_unique<Filter>();
    InputStream& input = filter->input;
    input.fd = 0;
    const FileRule rule{settings.spacesPerTab, settings.leading};
    if (settings.check) return searchForChange(input, rule, true, stop);
    filter->output.fd = 1;
    OutputBuffer& converted = filter->converted;
    setSink(converted, {takeFiltered, &filter->output});
    ConversionCounters counters;
    LeadingState leading;
    while (!converted.stopped) {
        // This returns before the finish and the flush, so what the buffer still holds is not
        // written.
        if (stop.load(std::memory_order_relaxed)) return interrupted();
        std::size_t got = readBlock(input);
        if (got == 0) break;
        if (rule.leading)
            convertLeadingBlock(input.buffer, got, rule.spacesPerTab, leading, converted);
        else
            convertBlock(input.buffer, got, rule.spacesPerTab, counters, converted);
    }
    // A read error ends the loop too, so what came before it is still finished and written before
    // the error is returned.
    if (rule.leading)
        finishLeading(leading, converted);
    else
        finishConversion(counters, converted);
    flushOutput(converted);
    if (!input.reading) return failedWith("cannot read standard input", input.reading);
    if (!filter->output.writing)
        return failedWith("cannot write standard output", filter->output.writing);
    FileResult result;
    // Only one of the two was handed to the converter, by rule.leading.
    result.bytesChanged = counters.bytesChanged + leading.bytesChanged;
    if (result.bytesChanged > 0) result.outcome = Outcome::converted;
    return result;
}
