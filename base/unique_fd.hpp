#pragma once

#include <cerrno>
#include <expected>
#include <utility>

#include <unistd.h>

namespace tavrelle {

// Owns one file descriptor and closes it when dropped. Code that must know whether the close
// succeeded (a write is not done until close reports no error) calls close() itself.
class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept
        : fd_(fd)
    {
    }
    UniqueFd(UniqueFd&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }

    // Closes now and reports the errno of a failed close.
    std::expected<void, int> close() noexcept
    {
        const int fd = std::exchange(fd_, -1);
        if (fd >= 0 && ::close(fd) != 0) {
            return std::unexpected(errno);
        }
        return {};
    }

private:
    void reset() noexcept
    {
        if (fd_ >= 0) {
            ::close(std::exchange(fd_, -1));
        }
    }

    int fd_ = -1;
};

} // namespace tavrelle
