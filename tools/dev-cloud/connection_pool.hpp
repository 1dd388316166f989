#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tavrelle::dev_cloud {

// Serves accepted connections on a fixed number of threads. At most `waiting_limit` accepted
// connections wait for a thread; past that, the accepting thread waits as well, so that further
// clients queue in the kernel's backlog instead of in the service's memory. The library's own
// pool has no such bound.
class ConnectionPool final : public httplib::TaskQueue {
public:
    ConnectionPool(std::size_t threads, std::size_t waiting_limit);
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;
    ~ConnectionPool() override;

    void enqueue(std::function<void()> job) override;
    // Serves the connections still waiting, then ends the threads.
    void shutdown() override;

private:
    void work();

    std::size_t waiting_limit_;
    std::mutex mutex_;
    std::condition_variable job_ready_;
    std::condition_variable room_ready_;
    std::deque<std::function<void()>> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

} // namespace tavrelle::dev_cloud
