// The outcome of an operation that can fail: nothing, or what went wrong in plain
// words and the system's reason. One type for every such operation, so that a
// caller reads every failure the same way and reports it in one form.
#pragma once

#include <cerrno>

// The failures a caller must tell apart, by their code and never by their text; every
// other failure is one of a kind.
enum class FailureCode : unsigned char {
    other,
    outputIsInput,
    outputMayBeInput,
    outputIsStandardOutput,
    outputIsStandardError,
    changedWhileConverted,
    changedAndCopyKept,
};

// A refusal a caller tells apart: its code and its words.
struct Refusal {
    FailureCode code;
    const char* what;
};

struct [[nodiscard]] Result {
    // In plain words, where the failure is ours to name: static, or held where it
    // outlives every line that says it.
    const char* what = nullptr;
    int error = 0; // the system's reason, an errno value, or 0
    FailureCode code = FailureCode::other;
    // A name what ends with, added as the line is written: held where it outlives the
    // line, never in a buffer on the stack. Null: none.
    const char* ending = nullptr;

    constexpr bool ok() const { return what == nullptr && error == 0; }
    constexpr explicit operator bool() const { return ok(); }
    constexpr bool is(const Refusal& refused) const {
        return what != nullptr && code == refused.code;
    }
    // The system refused, and we named nothing.
    constexpr bool bySystemAlone() const { return what == nullptr && error != 0; }
};

inline constexpr Result succeeded{};

// The system refused, for the reason error (EIO when the system gave none).
constexpr Result systemFailure(int error) {
    return {nullptr, error != 0 ? error : EIO};
}
// We refused, for a reason we name, with the system's reason where there is one.
constexpr Result refusal(const char* what, int error = 0) {
    return {what, error};
}
constexpr Result refusal(const Refusal& refused, int error = 0) {
    return {refused.what, error, refused.code};
}
// why, its words ending in name (which outlives every line that says it).
constexpr Result endingIn(Result why, const char* name) {
    why.ending = name;
    return why;
}
