// A Windows handle that closes itself: every path that opens one gives it back, and
// handing it on is explicit. INVALID_HANDLE_VALUE and null both mean none.
#pragma once

#include <utility>
#include <windows.h>

class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    explicit operator bool() const { return valid(); }
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Closes what it held, keeping the last error, whose reason is usually what matters.
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
        if (valid()) {
            DWORD reason = GetLastError();
            CloseHandle(handle_);
            SetLastError(reason);
        }
        handle_ = handle;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
