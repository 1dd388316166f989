#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tavrelle::testing {

// A tiny HTTP server on 127.0.0.1 and a free port, for checking what the page may reach. Every
// request is answered with `reply`, by default "200 ok" with CORS open to any origin; the
// request heads are kept.
class LoopbackServer {
public:
    static constexpr std::string_view ok_reply = "HTTP/1.1 200 OK\r\n"
                                                 "Content-Type: text/plain\r\n"
                                                 "Access-Control-Allow-Origin: *\r\n"
                                                 "Content-Length: 2\r\n"
                                                 "Connection: close\r\n\r\n"
                                                 "ok";

    explicit LoopbackServer(std::string_view reply = ok_reply);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    int port() const { return port_; }
    // The request heads received so far (request line and headers, CRLF-separated).
    std::vector<std::string> requests() const;
    // Waits on the server's thread until it has received `count` requests in all; false when
    // fewer came within `timeout`.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void serve();

    std::string reply_;
    int port_ = 0; // before listener_, which fills it in
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable received_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A listening TCP socket on 127.0.0.1 and a free port, which it stores in `port`; throws
// std::system_error when the system refuses.
int listen_on_loopback(int& port);

// The head of the request that `connection` sends next (request line and headers, without the
// blank line that ends them), read in one piece at most 64 KiB long; what arrived up to the end or
// an error when the head never ends.
std::string read_head(int connection);

// A loopback port on which nothing listens (bound for a moment to find it, then released).
int closed_loopback_port();

} // namespace tavrelle::testing
