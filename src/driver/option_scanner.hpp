// The option scanner: hands out one option letter per call, with its argument,
// and stops at the first word that is not an option.
#pragma once

struct Console;

struct OptionScanner {
    int nextIndex = 1; // wide enough for any argument count
    bool reportErrors = true;
    const char* letterPos = nullptr; // inside a group of letters, or null between words
    char switchChar = '-';
    const char* optionArgument = nullptr; // points into the argument list; never copied
    Console* console = nullptr;           // reports go through it; null: straight to standard error
};

inline constexpr int optionsEnded = -1;
inline constexpr int optionError = '?';

// An option letter, optionError after reporting a bad letter or a missing argument,
// or optionsEnded.
int nextOption(OptionScanner& scanner, int argumentCount, char* const* argumentList,
               const char* optionString);
