/*
 * Runs a job on a pthread with a chosen stack size and joins it before returning. The ThreadJob
 * lives on the caller's stack and needs no lock: the caller fills it before pthread_create, and
 * reads the stored exception only after pthread_join.
 */
#include "base/stack_thread.hpp"

#include <exception>

#include <pthread.h>

#include "base/thread_name.hpp"

namespace tavrelle {

namespace {

struct ThreadJob {
    const char* name;
    // A reference is enough, because the caller waits in run_on_thread until the work has ended.
    const std::function<void()>& work;
    std::exception_ptr failure;
};

// An exception must not leave a thread's start function: it is caught and carried to the joiner.
void* run_job(void* argument)
{
    auto& job = *static_cast<ThreadJob*>(argument);
    name_this_thread(job.name);
    try {
        job.work();
    } catch (...) {
        job.failure = std::current_exception();
    }
    return nullptr;
}

} // namespace

std::expected<void, int> run_on_thread(std::size_t stack_bytes, const char* name,
                                       const std::function<void()>& work)
{
    pthread_attr_t attributes;
    if (const int err = pthread_attr_init(&attributes); err != 0) {
        return std::unexpected(err);
    }
    ThreadJob job{name, work, nullptr};
    pthread_t thread{};
    // A size the system refuses, such as one below its minimum, ends up in err and no thread is
    // started.
    int err = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (err == 0) {
        err = pthread_create(&thread, &attributes, run_job, &job);
    }
    pthread_attr_destroy(&attributes);
    if (err != 0) {
        return std::unexpected(err);
    }
    pthread_join(thread, nullptr);
    if (job.failure) {
        std::rethrow_exception(job.failure);
    }
    return {};
}

} // namespace tavrelle
