#include "request_log.hpp"

#include <fcntl.h>

#include <nlohmann/json.hpp>

#include "base/fd_io.hpp"
#include "base/os_error.hpp"

namespace tavrelle::dev_cloud {

std::expected<RequestLog, std::string> RequestLog::open(const std::filesystem::path& path)
{
    auto fd = open_fd(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!fd) {
        return std::unexpected("cannot open request log " + path.string() + ": " +
                               os_error_text(fd.error()));
    }
    return RequestLog(std::move(*fd));
}

void RequestLog::record(std::string_view method, std::string_view path, std::string_view query,
                        Authorization authorization)
{
    const nlohmann::json line = {
        {"method", method},
        {"path", path},
        {"query", query},
        {"authorization", authorization_label(authorization)},
    };
    // Invalid UTF-8 in a request must not stop the log; it is written replaced.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::lock_guard lock(mutex_);
    // A log line that cannot be written only costs the test its evidence; the reply still goes out.
    (void)write_all(fd_.get(), text);
}

} // namespace tavrelle::dev_cloud
