#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavrelle::testing {

// What fills a long body: each shape makes the page's script engine hold a different number of
// values for the same bytes.
enum class BodyShape {
    long_string,   // "xxx…x": one value
    empty_objects, // [{},{},…]
    deep_nesting,  // [[[…]]]
    short_strings, // ["a","a",…]
    numbers,       // [1,1,…]
};

// The body a RecipeReplyServer sends with its 200 to the latest-recipe request of a chosen
// platform: an up-to-date reply with one more member, padded out in the chosen shape.
struct LongBody {
    // Its length: a whole JSON document of exactly this many bytes, sent with its Content-Length,
    // or no length and no end at all (a long string only).
    std::optional<std::uint64_t> bytes;
    BodyShape shape = BodyShape::long_string;
};

// A cloud on 127.0.0.1 for the page's latest-recipe requests, each served on its own thread:
// the chosen platforms get `body`, every other one a short up-to-date reply. It answers the
// preflight and the request with CORS for the page's origin only, and one request per connection.
class RecipeReplyServer {
public:
    RecipeReplyServer(std::set<std::string> platforms, LongBody body);
    RecipeReplyServer(const RecipeReplyServer&) = delete;
    RecipeReplyServer& operator=(const RecipeReplyServer&) = delete;
    // Stops sending at once, also in the middle of a body.
    ~RecipeReplyServer();

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The request heads received so far (request line and headers, CRLF-separated).
    std::vector<std::string> requests() const;
    // Bytes of long bodies sent so far, over all connections.
    std::uint64_t long_body_bytes() const { return long_body_bytes_; }
    // Long bodies whose sending ended because the client closed the connection before their end;
    // each one counted wakes the main loop, for WindowHarness::wait_until.
    int hang_ups() const { return hang_ups_; }

private:
    void accept_connections();
    void serve(int connection);
    void send_long_body(int connection);
    // Sends `unit` `count` times over; false once the client has gone or the server is stopping.
    bool send_repeated(int connection, std::string_view unit, std::uint64_t count);
    // Sends all of `data`; false once the client has gone or the server is stopping.
    bool send_all(int connection, std::string_view data);

    const std::set<std::string> platforms_;
    const LongBody body_;
    int port_ = 0; // before listener_, which fills it in
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> long_body_bytes_{0};
    std::atomic<int> hang_ups_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_; // only the accepting thread adds to it
    std::thread acceptor_;
};

} // namespace tavrelle::testing
