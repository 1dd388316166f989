#include "stop_signals.hpp"

#include <ctime>

namespace tavrelle::dev_cloud {

StopSignals::StopSignals(std::function<void()> on_signal)
    : on_signal_(std::move(on_signal))
{
    ::sigemptyset(&signals_);
    ::sigaddset(&signals_, SIGINT);
    ::sigaddset(&signals_, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    watcher_ = std::thread([this] { watch(); });
}

StopSignals::~StopSignals()
{
    done_ = true;
    watcher_.join();
}

void StopSignals::watch()
{
    // Waking up now and then lets the destructor end the watch when the server stopped by itself.
    const timespec tick{0, 200'000'000};
    while (!done_) {
        if (::sigtimedwait(&signals_, nullptr, &tick) > 0) {
            on_signal_();
            return;
        }
    }
}

} // namespace tavrelle::dev_cloud
