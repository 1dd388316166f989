#include "service_limits.hpp"

#include "connection_pool.hpp"

namespace tavrelle::dev_cloud {

namespace {

// Threads mostly sleep waiting for a client, so there can be many more than cores: enough that
// a few dozen idle connections do not keep a sync's requests waiting.
constexpr std::size_t kServingThreads = 64;
constexpr std::size_t kWaitingConnections = 128;

} // namespace

void apply_service_limits(httplib::Server& server)
{
    // One request per connection: a refusal leaves the request's body unread, and on a kept
    // connection the library would read that body, whole, as the next request. The page makes
    // four requests a quarter of an hour, so reuse saves nothing worth having.
    server.set_keep_alive_max_count(1);
    // A connection that sends nothing is dropped after a second; each read and write of a
    // request in progress may take two seconds. These also bound how long stop() waits for the
    // threads.
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(2, 0);
    server.set_write_timeout(2, 0);
    server.new_task_queue = [] { return new ConnectionPool(kServingThreads, kWaitingConnections); };
}

} // namespace tavrelle::dev_cloud
