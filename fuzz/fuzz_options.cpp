// Fuzzes the option scanner and the driver's option handling with any argument
// vector: words of any bytes, split at NUL. The scan must end, every argument it
// hands out must point into the argument list, and names must fit their fields.
#include "console/arguments.hpp"
#include "driver/option_scanner.hpp"
#include "driver/settings.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words{"tabulose"};
    words.emplace_back();
    for (std::size_t at = 0; at < size; ++at) {
        if (data[at] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[at]);
    }
    std::vector<char*> list;
    list.reserve(words.size() + 1);
    for (auto& word : words)
        list.push_back(word.data());
    list.push_back(nullptr);
    int count = static_cast<int>(words.size());

    OptionScanner scanner;
    scanner.reportErrors = false; // the report is one fixed line; its errno is still set
    std::size_t calls = 0;
    const std::size_t mostCalls = size + words.size() + 2;
    for (;;) {
        int result = nextOption(scanner, count, list.data(), optionLetters);
        if (++calls > mostCalls) std::abort(); // the scan did not end
        if (result == optionsEnded) break;
        if (scanner.optionArgument == nullptr) continue;
        bool inside = false;
        for (const auto& word : words)
            if (scanner.optionArgument >= word.data() &&
                scanner.optionArgument <= word.data() + word.size())
                inside = true;
        if (!inside) std::abort();
    }

    RunSettings settings;
    OptionScanner fresh;
    fresh.reportErrors = false;
    Result options = readOptions(settings, fresh, count, list.data());
    if (argumentCharacters(settings.inputPath) > maxPathLength ||
        argumentCharacters(settings.outputPath) > maxPathLength)
        std::abort();
    // A refusal always names the option it was for, and only a refusal does.
    if (options.ok() == (settings.refusedOption != nullptr)) std::abort();
    return 0;
}
