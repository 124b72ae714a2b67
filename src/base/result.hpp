// The outcome of an operation that can fail: nothing, or what went wrong in plain
// words and the system's reason. One type for every such operation, so that a
// caller reads every failure the same way and reports it in one form.
#pragma once

#include <cerrno>

struct [[nodiscard]] Result {
    const char* what = nullptr; // in plain words, where the failure is ours to name
    int error = 0;              // the system's reason, an errno value, or 0

    constexpr bool ok() const { return what == nullptr && error == 0; }
    constexpr explicit operator bool() const { return ok(); }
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
