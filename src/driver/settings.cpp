// Filling the run settings from the option letters.
#include "driver/settings.hpp"

#include <cstring>

namespace {

// A later name replaces an earlier one; one that does not fit is refused, not cut.
bool takePath(char (&path)[maxPathLength + 1], const char* argument) {
    if (argument == nullptr) argument = "";
    std::size_t length = std::strlen(argument);
    if (length > maxPathLength) return false;
    std::memcpy(path, argument, length + 1);
    return true;
}

} // namespace

char readOptions(RunSettings& settings, OptionScanner& scanner, int argumentCount,
                 char* const* argumentList) {
    settings.inputPath[0] = '\0';
    settings.outputPath[0] = '\0';
    char tooLong = 0;
    for (;;) {
        int letter = nextOption(scanner, argumentCount, argumentList, optionLetters);
        if (letter == optionsEnded) return tooLong;
        switch (letter) {
        case 'D':
        case 'd':
            settings.spacesPerTab = readSpacesPerTab(scanner.optionArgument);
            break;
        case 'I':
        case 'i':
            if (!takePath(settings.inputPath, scanner.optionArgument) && tooLong == 0)
                tooLong = static_cast<char>(letter);
            break;
        case 'O':
        case 'o':
            if (!takePath(settings.outputPath, scanner.optionArgument) && tooLong == 0)
                tooLong = static_cast<char>(letter);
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
