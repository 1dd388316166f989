#include "tests/window/reply_server.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <glib.h>

#include "app/names/names.hpp"
#include "tests/window/loopback_server.hpp"

namespace tavrelle::testing {
namespace {

constexpr std::string_view latest_path = "/api/local-assistant/recipes/latest";
constexpr std::string_view up_to_date = R"({"ok":true,"upToDate":true})";
// A long body is an up-to-date reply with one more member, whose value is the padding.
constexpr std::string_view long_body_start = R"({"ok":true,"upToDate":true,"pad":)";
constexpr std::string_view long_body_end = "}";

// A run of `count` copies of `unit`.
struct Run {
    std::string_view unit;
    std::uint64_t count;
};

// The padding member's value in `shape`, exactly `bytes` long: the shape's repeated unit as often
// as it fits, and blanks before it for the rest.
std::vector<Run> padding_value(BodyShape shape, std::uint64_t bytes)
{
    // [open, unit × n, close], with each shape's own pieces.
    const auto list = [bytes](std::string_view unit, std::string_view last) {
        const std::uint64_t fixed = 1 + last.size() + 1;
        const std::uint64_t count = (bytes - fixed) / unit.size();
        return std::vector<Run>{{" ", bytes - fixed - count * unit.size()},
                                {"[", 1},
                                {unit, count},
                                {last, 1},
                                {"]", 1}};
    };
    switch (shape) {
    case BodyShape::long_string:
        return {{"\"", 1}, {"x", bytes - 2}, {"\"", 1}};
    case BodyShape::empty_objects:
        return list("{},", "{}");
    case BodyShape::short_strings:
        return list(R"("a",)", R"("a")");
    case BodyShape::numbers:
        return list("1,", "1");
    case BodyShape::deep_nesting:
        return {{" ", bytes % 2}, {"[", bytes / 2}, {"]", bytes / 2}};
    }
    return {};
}

// The value of header `name` (lower case) in a request head, or "" when it is absent.
std::string header_value(std::string_view head, std::string_view name)
{
    std::string lower(head);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string key = "\r\n" + std::string(name) + ":";
    const std::size_t at = lower.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = head.find_first_not_of(' ', at + key.size());
    const std::size_t end = head.find("\r\n", at + key.size());
    return start >= end ? std::string() : std::string(head.substr(start, end - start));
}

// The value of `platform=` in a request target, or "".
std::string platform_of(std::string_view target)
{
    const std::size_t at = target.find("platform=");
    if (at == std::string_view::npos) {
        return {};
    }
    const std::size_t start = at + std::string_view("platform=").size();
    return std::string(target.substr(start, target.find('&', start) - start));
}

// CORS for the page's origin, as the development cloud gives it; nothing for any other origin,
// so that a request from elsewhere fails in the page as it would against the real cloud.
std::string cors_headers(std::string_view origin)
{
    if (origin != app_origin) {
        return {};
    }
    return "Access-Control-Allow-Origin: " + std::string(origin) + "\r\nVary: Origin\r\n";
}

LongBody framed(LongBody body)
{
    // Room for the frame and the longest fixed part of a value, "[", "\"a\"" and "]".
    if (body.bytes && *body.bytes < long_body_start.size() + long_body_end.size() + 8) {
        throw std::invalid_argument("a long body cannot be shorter than its JSON frame");
    }
    if (!body.bytes && body.shape != BodyShape::long_string) {
        throw std::invalid_argument("only a long string can go on without end");
    }
    return body;
}

} // namespace

RecipeReplyServer::RecipeReplyServer(std::set<std::string> platforms, LongBody body)
    : platforms_(std::move(platforms))
    , body_(framed(body))
    , listener_(listen_on_loopback(port_))
    , acceptor_([this] { accept_connections(); })
{
}

RecipeReplyServer::~RecipeReplyServer()
{
    stopping_ = true;
    acceptor_.join();
    for (std::thread& connection : connections_) {
        connection.join();
    }
    ::close(listener_);
}

std::vector<std::string> RecipeReplyServer::requests() const
{
    const std::lock_guard lock(mutex_);
    return requests_;
}

void RecipeReplyServer::accept_connections()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        // A client that connects and never sends a request must not hold the server's end.
        const timeval patience{2, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        connections_.emplace_back([this, connection] {
            serve(connection);
            ::close(connection);
        });
    }
}

void RecipeReplyServer::serve(int connection)
{
    const std::string head = read_head(connection);
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(head);
    }
    const std::string_view line = std::string_view(head).substr(0, head.find("\r\n"));
    const std::size_t space = line.find(' ');
    const std::string_view method = line.substr(0, space);
    const std::string_view target = space == std::string_view::npos
        ? std::string_view()
        : line.substr(space + 1, line.rfind(' ') - space - 1);
    const std::string cors = cors_headers(header_value(head, "origin"));

    if (method == "OPTIONS") {
        send_all(connection,
                 "HTTP/1.1 204 No Content\r\n" + cors +
                     (cors.empty() ? ""
                                   : "Access-Control-Allow-Methods: GET, OPTIONS\r\n"
                                     "Access-Control-Allow-Headers: Authorization, "
                                     "Content-Type\r\n"
                                     "Access-Control-Max-Age: 600\r\n") +
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    if (method != "GET" || !target.starts_with(latest_path)) {
        send_all(connection,
                 "HTTP/1.1 404 Not Found\r\n" + cors +
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const std::string head_of_reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + cors;
    if (!platforms_.contains(platform_of(target))) {
        send_all(connection,
                 head_of_reply + "Content-Length: " + std::to_string(up_to_date.size()) +
                     "\r\nConnection: close\r\n\r\n" + std::string(up_to_date));
        return;
    }
    // Without a length the body lasts until the connection closes, which here is never.
    const std::string length =
        body_.bytes ? "Content-Length: " + std::to_string(*body_.bytes) + "\r\n" : "";
    if (send_all(connection, head_of_reply + length + "Connection: close\r\n\r\n")) {
        send_long_body(connection);
    }
}

void RecipeReplyServer::send_long_body(int connection)
{
    std::vector<Run> runs{{long_body_start, 1}};
    if (body_.bytes) {
        const auto value = padding_value(
            body_.shape, *body_.bytes - long_body_start.size() - long_body_end.size());
        runs.insert(runs.end(), value.begin(), value.end());
        runs.push_back({long_body_end, 1});
    } else {
        runs.push_back({"\"", 1});
        runs.push_back({"x", std::numeric_limits<std::uint64_t>::max()});
    }
    bool whole = true;
    for (const Run& run : runs) {
        whole = whole && send_repeated(connection, run.unit, run.count);
    }
    if (!whole && !stopping_) {
        ++hang_ups_;
        // A test on the main thread may be waiting for this count.
        g_main_context_wakeup(nullptr);
    }
}

bool RecipeReplyServer::send_repeated(int connection, std::string_view unit, std::uint64_t count)
{
    // Pieces of about a megabyte, sent as fast as the client takes them.
    const std::uint64_t per_piece =
        std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / unit.size());
    std::string piece;
    for (std::uint64_t i = 0; i < std::min(per_piece, count); ++i) {
        piece += unit;
    }
    while (count > 0) {
        const std::uint64_t now = std::min(per_piece, count);
        const std::string_view data = std::string_view(piece).substr(0, now * unit.size());
        if (!send_all(connection, data)) {
            return false;
        }
        long_body_bytes_ += data.size();
        count -= now;
    }
    return true;
}

bool RecipeReplyServer::send_all(int connection, std::string_view data)
{
    while (!data.empty()) {
        if (stopping_) {
            return false;
        }
        pollfd writable{connection, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, 50);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t wrote =
            ::send(connection, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

} // namespace tavrelle::testing
