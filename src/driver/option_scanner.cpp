// The option scanner: letters may be grouped, an option's argument is attached
// or the next word, and "--", "-" or a plain word end the options.
#include "driver/option_scanner.hpp"

#include "console/report.hpp"

#include <cerrno>
#include <cstring>

namespace {

// Clears the group position, so a later call starts at the word nextIndex names; callers have
// already stepped past it if it was consumed.
int endOfOptions(OptionScanner& scanner) {
    scanner.letterPos = nullptr;
    scanner.optionArgument = nullptr;
    return optionsEnded;
}

int badOption(OptionScanner& scanner) {
    scanner.optionArgument = nullptr;
    errno = EINVAL;
    if (scanner.reportErrors) {
        // Its own line, as perror(3) would say it: "get command line option: Invalid argument".
        report(Reporter{"get command line option", scanner.console}, nullptr,
               systemFailure(EINVAL));
        // Set again because the reporting in between may have changed errno.
        errno = EINVAL;
    }
    return optionError;
}

} // namespace

int nextOption(OptionScanner& scanner, int argumentCount, char* const* argumentList,
               const char* optionString) {
    if (scanner.nextIndex >= argumentCount || scanner.nextIndex < 0) return endOfOptions(scanner);
    if (scanner.letterPos == nullptr) {
        const char* word = argumentList[scanner.nextIndex];
        if (word == nullptr || word[0] != scanner.switchChar) return endOfOptions(scanner);
        // Only the second character is tested, so "--" and "--name" both end the options, and the
        // word is consumed; a plain word is not.
        if (word[1] == scanner.switchChar) {
            ++scanner.nextIndex;
            return endOfOptions(scanner);
        }
        scanner.letterPos = word + 1;
    }
    char letter = *scanner.letterPos++;
    if (letter == '\0') {
        ++scanner.nextIndex;
        return endOfOptions(scanner);
    }
    // A colon marks an argument in optionString, so strchr would wrongly accept it as a letter.
    const char* known = letter == ':' ? nullptr : std::strchr(optionString, letter);
    if (known == nullptr) return badOption(scanner);
    if (known[1] == ':') {
        // Moves past the option's word first: "-Ix" at index 1 leaves nextIndex at 2, while "-I x"
        // takes word 2 and leaves 3.
        ++scanner.nextIndex;
        if (*scanner.letterPos != '\0') {
            scanner.optionArgument = scanner.letterPos;
        } else if (scanner.nextIndex >= argumentCount) {
            return badOption(scanner);
        } else {
            scanner.optionArgument = argumentList[scanner.nextIndex++];
        }
        scanner.letterPos = nullptr;
        return static_cast<unsigned char>(letter);
    }
    // For "-ab", the first call keeps nextIndex and the second advances it.
    if (*scanner.letterPos == '\0') {
        ++scanner.nextIndex;
        scanner.letterPos = nullptr;
    }
    scanner.optionArgument = nullptr;
    // The cast keeps byte 0xFF from equalling optionsEnded where char is signed.
    return static_cast<unsigned char>(letter);
}
