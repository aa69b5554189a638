#pragma once
// The one owner of a file descriptor: closes it when it goes away. Move-only.

#include <unistd.h>

#include <utility>

namespace Foundation {

class ScopedFD {
public:
    ScopedFD() = default;
    explicit ScopedFD(int fd) : fd_(fd) {}
    ScopedFD(const ScopedFD&) = delete;
    ScopedFD& operator=(const ScopedFD&) = delete;
    ScopedFD(ScopedFD&& other) noexcept : fd_(other.release()) {}
    ScopedFD& operator=(ScopedFD&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~ScopedFD() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }
    // Closes the one held (if any) and takes `fd`.
    void reset(int fd = -1) {
        if (fd_ >= 0 && fd_ != fd) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace Foundation
