#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "access.hpp"
#include "base/unique_fd.hpp"

namespace tavrelle::dev_cloud {

// Appends one JSON line per request for tests to read: method, path, raw query and how the
// Authorization header compared. The token itself is never written.
class RequestLog {
public:
    static std::expected<RequestLog, std::string> open(const std::filesystem::path& path);

    RequestLog(RequestLog&& other) noexcept
        : fd_(std::move(other.fd_))
    {
    }

    void record(std::string_view method, std::string_view path, std::string_view query,
                Authorization authorization);

private:
    explicit RequestLog(UniqueFd fd)
        : fd_(std::move(fd))
    {
    }

    UniqueFd fd_;
    std::mutex mutex_; // requests are served on several threads
};

} // namespace tavrelle::dev_cloud
