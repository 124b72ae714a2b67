// A file descriptor that closes itself: every path that opens one gives it back,
// and handing it on is explicit.
#pragma once

#include "base/result.hpp"

#include <cerrno>
#include <unistd.h>
#include <utility>

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // The caller owns it now.
    int release() { return std::exchange(fd_, -1); }
    // Closes what it held, keeping errno, whose reason is usually what matters next.
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            int reason = errno;
            ::close(fd_);
            errno = reason;
        }
        fd_ = fd;
    }
    // Closes it and says whether the close succeeded: an output's last error often
    // shows only there.
    Result close() {
        if (fd_ < 0) return succeeded;
        return ::close(std::exchange(fd_, -1)) == 0 ? succeeded : systemFailure(errno);
    }

  private:
    int fd_ = -1;
};
