/*
 * Runs the startup steps in order, configuration, session check, shell, and turns the first
 * failure into a message and an exit status. The configuration is built through run_on_thread,
 * with results passed back through a captured local.
 */
#include "app/startup/startup.hpp"

#include <exception>
#include <ostream>
#include <utility>

#include "base/os_error.hpp"
#include "base/stack_thread.hpp"

namespace tavrelle {
namespace {

// The shift rounds down to whole mebibytes: 8388608 bytes print as 8, and anything under 1048576
// as 0.
std::string thread_failure(std::size_t stack_bytes, int err)
{
    return "unable to create thread with " + std::to_string(stack_bytes >> 20U) +
        "MiB stack: " + os_error_text(err);
}

} // namespace

std::expected<AppConfig, std::string> build_config_on_thread(std::size_t stack_bytes,
                                                             ConfigBuilder build)
{
    // A placeholder error, as the type needs some value before the builder assigns one.
    std::expected<AppConfig, std::string> built = std::unexpected(std::string());
    std::expected<void, int> ran;
    try {
        ran = run_on_thread(stack_bytes, "config", [&] { built = build(); });
    } catch (const std::exception& failure) {
        built = std::unexpected(std::string(failure.what()));
    } catch (...) {
        built = std::unexpected(std::string("unknown failure"));
    }
    // Checked first, because when the thread could not run, the other result still holds its empty
    // placeholder. After a caught exception this value is still its default, success, so the
    // exception's text is reported below.
    if (!ran) {
        return std::unexpected(thread_failure(stack_bytes, ran.error()));
    }
    if (!built) {
        return std::unexpected("creating the generated configuration failed: " + built.error());
    }
    return std::move(*built);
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
    // The shell gets a reference to this local, which lives until the event loop has returned.
    const auto status = steps.run_shell(*config, steps.handler);
    if (!status) {
        return cannot_run(status.error(), startup_failure_status);
    }
    return *status;
}

} // namespace tavrelle
