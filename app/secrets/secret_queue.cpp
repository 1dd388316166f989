#include "app/secrets/secret_queue.hpp"

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

namespace tavrelle {
namespace {

using Finished = std::function<void()>;
// One call to the store, started with what it calls once the store has answered it.
using Call = std::function<void(const SecretStore& store, Finished finished)>;

class Queue : public std::enable_shared_from_this<Queue> {
public:
    explicit Queue(SecretStore store)
        : store_(std::move(store))
    {
    }

    void add(Call call)
    {
        waiting_.push_back(std::move(call));
        start_waiting();
    }

private:
    void start_waiting()
    {
        // A call that answers at once finishes inside the loop below, which then goes on.
        if (starting_) {
            return;
        }
        starting_ = true;
        std::exception_ptr failure;
        while (!running_ && !waiting_.empty()) {
            Call call = std::move(waiting_.front());
            waiting_.pop_front();
            running_ = true;
            const std::uint64_t number = ++started_;
            try {
                call(store_, [queue = weak_from_this(), number] {
                    if (auto alive = queue.lock()) {
                        alive->finish(number);
                    }
                });
            } catch (...) {
                // A call that could not start never finishes; the calls behind it still run,
                // and the caller hears of the first failure once they have started.
                if (number == started_) {
                    running_ = false;
                }
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
        starting_ = false;
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Call `number` has answered; a call that finishes twice, or after it was given up, does
    // not end the one running now.
    void finish(std::uint64_t number)
    {
        if (running_ && number == started_) {
            running_ = false;
            start_waiting();
        }
    }

    SecretStore store_;
    std::deque<Call> waiting_;
    std::uint64_t started_ = 0; // the number of the call started last
    bool running_ = false;
    bool starting_ = false;
};

// `answer`, then the queue goes on, even when the answer throws.
template <class T> SecretAnswer<T> then_next(SecretAnswer<T> answer, Finished finished)
{
    return [answer = std::move(answer), finished = std::move(finished)](SecretResult<T> result) {
        try {
            answer(std::move(result));
        } catch (...) {
            finished();
            throw;
        }
        finished();
    };
}

} // namespace

SecretStore one_at_a_time(SecretStore store)
{
    const auto queue = std::make_shared<Queue>(std::move(store));
    return {
        .lookup =
            [queue](SecretAnswer<std::optional<std::string>> answer) {
                queue->add(
                    [answer = std::move(answer)](const SecretStore& inner, Finished finished) {
                        inner.lookup(then_next(answer, std::move(finished)));
                    });
            },
        .store =
            [queue](std::string token, SecretAnswer<void> answer) {
                queue->add([token = std::move(token), answer = std::move(answer)](
                               const SecretStore& inner, Finished finished) {
                    inner.store(token, then_next(answer, std::move(finished)));
                });
            },
        .clear =
            [queue](SecretAnswer<void> answer) {
                queue->add(
                    [answer = std::move(answer)](const SecretStore& inner, Finished finished) {
                        inner.clear(then_next(answer, std::move(finished)));
                    });
            },
    };
}

} // namespace tavrelle
