/*
 * Passes jobs from the accepting thread to a fixed set of workers through one queue guarded by a
 * mutex. `enqueue` blocks while the queue is full, and a worker that takes a job signals the room
 * it made. Closing wakes the workers, and each leaves once it finds the queue empty.
 */
#include "connection_pool.hpp"

namespace tavrelle::dev_cloud {

ConnectionPool::ConnectionPool(std::size_t threads, std::size_t waiting_limit)
    : waiting_limit_(waiting_limit)
{
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

ConnectionPool::~ConnectionPool()
{
    shutdown();
}

void ConnectionPool::enqueue(std::function<void()> job)
{
    std::unique_lock lock(mutex_);
    room_ready_.wait(lock, [this] { return jobs_.size() < waiting_limit_; });
    jobs_.push_back(std::move(job));
    lock.unlock();
    job_ready_.notify_one();
}

void ConnectionPool::shutdown()
{
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    job_ready_.notify_all();
    for (std::thread& thread : threads_) {
        // Skips threads joined by an earlier call, as when the destructor follows an explicit
        // shutdown.
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void ConnectionPool::work()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        job_ready_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        // Testing the queue and not `closing_` lets jobs still waiting at shutdown run first.
        if (jobs_.empty()) {
            return;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        room_ready_.notify_one();
        job();
    }
}

} // namespace tavrelle::dev_cloud
