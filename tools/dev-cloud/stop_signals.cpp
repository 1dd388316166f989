#include "stop_signals.hpp"

#include <cstdlib>
#include <ctime>
#include <iostream>

namespace tavrelle::dev_cloud {

StopSignals::StopSignals(std::function<void()> on_signal, std::chrono::milliseconds grace)
    : on_signal_(std::move(on_signal))
    , grace_(grace)
{
    ::sigemptyset(&signals_);
    ::sigaddset(&signals_, SIGINT);
    ::sigaddset(&signals_, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals()
{
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
    }
    stopped_.notify_all();
    watcher_.join();
}

void StopSignals::watch()
{
    // Waking up now and then lets the destructor end the watch when the server stopped by itself.
    const timespec tick{0, 200'000'000};
    while (!done_) {
        if (::sigtimedwait(&signals_, nullptr, &tick) > 0) {
            on_signal_();
            end_after_grace();
            return;
        }
    }
}

void StopSignals::end_after_grace()
{
    std::unique_lock lock(mutex_);
    if (stopped_.wait_for(lock, grace_, [this] { return done_.load(); })) {
        return;
    }
    // Nothing is left to save: the request log is written line by line as requests come.
    std::cerr << "tavrelle-dev-cloud: clients still connected " << grace_.count()
              << " ms after the stop; ending without them\n";
    std::_Exit(0);
}

} // namespace tavrelle::dev_cloud
