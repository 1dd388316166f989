/*
 * Starts the application in a fixed order: build the configuration on a thread with a chosen stack
 * size, check the session, then run the shell on the calling thread. Each step runs only if the
 * one before it succeeded. A failure is written to the error stream and becomes an exit status.
 */
#include "app/startup.hpp"

#include <exception>
#include <optional>
#include <ostream>
#include <utility>

#include <pthread.h>

#include "base/os_error.hpp"
#include "base/thread_name.hpp"

namespace tavrelle {
namespace {

// Shared between the two threads: the caller fills in the builder, the worker writes the result,
// and the caller reads it only after joining.
struct ConfigJob {
    ConfigBuilder build;
    std::optional<std::expected<AppConfig, std::string>> result;
};

void* run_config_job(void* argument)
{
    auto& job = *static_cast<ConfigJob*>(argument);
    name_this_thread("config");
    // An exception leaving a thread's start function would end the process, so a throwing builder
    // is turned into an error result.
    try {
        job.result = job.build();
    } catch (const std::exception& failure) {
        job.result = std::unexpected(std::string(failure.what()));
    } catch (...) {
        job.result = std::unexpected(std::string("unknown failure"));
    }
    return nullptr;
}

std::string thread_failure(std::size_t stack_bytes, int err)
{
    return "unable to create thread with " + std::to_string(stack_bytes >> 20U) +
        "MiB stack: " + os_error_text(err);
}

} // namespace

std::expected<AppConfig, std::string> build_config_on_thread(std::size_t stack_bytes,
                                                             ConfigBuilder build)
{
    pthread_attr_t attributes;
    if (const int err = pthread_attr_init(&attributes); err != 0) {
        return std::unexpected(thread_failure(stack_bytes, err));
    }
    ConfigJob job{std::move(build), std::nullopt};
    pthread_t thread{};
    // A size the system refuses, such as one below its minimum, skips creation and is reported
    // through the same message.
    int err = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (err == 0) {
        err = pthread_create(&thread, &attributes, run_config_job, &job);
    }
    pthread_attr_destroy(&attributes);
    if (err != 0) {
        return std::unexpected(thread_failure(stack_bytes, err));
    }
    // The job lives on this function's stack, so the thread must end before this returns; the join
    // also makes its result visible here.
    pthread_join(thread, nullptr);
    if (!job.result->has_value()) {
        return std::unexpected("creating the generated configuration failed: " +
                               job.result->error());
    }
    return std::move(**job.result);
}

int start_application(const StartupSteps& steps, std::ostream& errors)
{
    const auto config = build_config_on_thread(steps.config_stack_bytes, steps.build_config);
    if (!config) {
        errors << config.error() << '\n' << std::flush;
        return startup_failure_status;
    }
    const auto cannot_run = [&](const std::string& why, int status) {
        errors << "error while running " << config->identity.product_name << ": " << why << '\n'
               << std::flush;
        return status;
    };
    if (const auto session = steps.check_session(); !session) {
        return cannot_run(session.error(), unusable_session_status);
    }
    const auto status = steps.run_shell(*config, steps.handler);
    if (!status) {
        return cannot_run(status.error(), startup_failure_status);
    }
    return *status;
}

} // namespace tavrelle
