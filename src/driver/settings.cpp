// Filling the run settings from the option letters.
#include "driver/settings.hpp"

#include "console/arguments.hpp"

#include <cstring>

namespace {

// A later name replaces an earlier one; one that does not fit is refused, not cut.
bool takePath(char (&path)[maxPathBytes + 1], const char* argument) {
    // A missing name counts as an empty one, so it clears the path an earlier option set.
    if (argument == nullptr) argument = "";
    std::size_t length = std::strlen(argument);
    // The byte limit keeps the copy inside the buffer; the character limit is the one users are
    // told of. 256 ASCII letters pass the first (765) but fail the second (255). On refusal the
    // path keeps its former value.
    if (length > maxPathBytes || argumentCharacters(argument) > maxPathLength) return false;
    std::memcpy(path, argument, length + 1);
    return true;
}

struct NameOption {
    char letter;
    const char* option;
    const char* tooLong;
};
// Both cases of a letter have an entry, so a refusal repeats the option as typed. The texts are
// literals, so refusedOption stays valid after the call.
constexpr NameOption nameOptions[] = {
    {'I', "-I", "the name after -I is longer than 255 characters"},
    {'i', "-i", "the name after -i is longer than 255 characters"},
    {'O', "-O", "the name after -O is longer than 255 characters"},
    {'o', "-o", "the name after -o is longer than 255 characters"},
};

Result tooLongAfter(RunSettings& settings, int letter) {
    for (const NameOption& name : nameOptions) {
        if (name.letter != letter) continue;
        settings.refusedOption = name.option;
        return refusal(name.tooLong);
    }
    return succeeded;
}

} // namespace

Result readOptions(RunSettings& settings, OptionScanner& scanner, int argumentCount,
                   char* const* argumentList) {
    // Only the names and the refusal start afresh; the other settings keep the caller's values
    // unless an option changes them.
    settings.inputPath[0] = '\0';
    settings.outputPath[0] = '\0';
    settings.refusedOption = nullptr;
    Result outcome = succeeded;
    for (;;) {
        int letter = nextOption(scanner, argumentCount, argumentList, optionLetters);
        if (letter == optionsEnded) return outcome;
        switch (letter) {
        case 'D':
        case 'd':
            settings.spacesPerTab = readSpacesPerTab(scanner.optionArgument);
            break;
        case 'I':
        case 'i':
            // takePath comes first in the condition, so names are still taken after a refusal,
            // while outcome keeps the first one: an overlong -I followed by a short -I stores the
            // short name, yet the call returns the refusal.
            if (!takePath(settings.inputPath, scanner.optionArgument) && outcome)
                outcome = tooLongAfter(settings, letter);
            break;
        case 'O':
        case 'o':
            if (!takePath(settings.outputPath, scanner.optionArgument) && outcome)
                outcome = tooLongAfter(settings, letter);
            break;
        case 'K':
        case 'k':
            settings.deleteInputOnExit = true;
            break;
        case 'S':
        case 's':
            settings.showProgress = false;
            break;
        case 'T':
        case 't':
            settings.beepOnExit = true;
            break;
        default:
            break; // errors are reported by the scanner; the run goes on
        }
    }
}
