#include "tests/window/reply_server.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <string_view>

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
// A long body starts as an up-to-date reply with one more member, whose text is the padding.
constexpr std::string_view long_body_start = R"({"ok":true,"upToDate":true,"pad":")";
constexpr std::string_view long_body_end = R"("})";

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
    if (body.bytes && *body.bytes < long_body_start.size() + long_body_end.size()) {
        throw std::invalid_argument("a long body cannot be shorter than its JSON frame");
    }
    return body;
}

} // namespace

RecipeReplyServer::RecipeReplyServer(std::set<std::string> platforms, LongBody body)
    : platforms_(std::move(platforms))
    , body_(framed(body))
    , filler_(std::size_t{1} << 20, 'x')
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
    const auto sent = [&](std::string_view data) {
        if (!send_all(connection, data)) {
            return false;
        }
        long_body_bytes_ += data.size();
        return true;
    };
    bool whole = sent(long_body_start);
    std::uint64_t left =
        body_.bytes ? *body_.bytes - long_body_start.size() - long_body_end.size() : 0;
    while (whole && (!body_.bytes || left > 0)) {
        const std::size_t piece = body_.bytes
            ? static_cast<std::size_t>(std::min<std::uint64_t>(left, filler_.size()))
            : filler_.size();
        whole = sent(std::string_view(filler_).substr(0, piece));
        left -= body_.bytes ? piece : 0;
    }
    if (whole) {
        whole = sent(long_body_end);
    }
    if (!whole && !stopping_) {
        ++hang_ups_;
        // A test on the main thread may be waiting for this count.
        g_main_context_wakeup(nullptr);
    }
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
