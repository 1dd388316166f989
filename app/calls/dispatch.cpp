/*
 * Finds the command for a name in a fixed table and runs it. The payload is first reduced to one
 * JSON value; the matching run_ function then takes its arguments from it, calls the command and
 * encodes the result as JSON text in a Success, or passes its error text on in a Failure.
 */
#include "app/calls/dispatch.hpp"

#include <array>
#include <expected>
#include <utility>

#include "app/calls/arguments.hpp"
#include "commands/idle.hpp"
#include "app/calls/reply_json.hpp"
#include "commands/account_workspaces.hpp"
#include "commands/recipe_cache.hpp"
#include "commands/video_check.hpp"

namespace tavrelle {

namespace {

// `encode` runs just for a successful result and receives the value as an rvalue; an error text is
// moved through unchanged.
template <class T, class Encode>
Outcome answer(std::expected<T, std::string>&& result, Encode encode)
{
    if (!result) {
        return Failure{std::move(result.error())};
    }
    return Success{encode(std::move(*result))};
}

Outcome run_check_system_idle(nlohmann::json& args)
{
    // A missing or mistyped threshold becomes the default, and a missing report counts as 0
    // seconds idle.
    const std::uint64_t threshold =
        keyed_number(args, "thresholdSeconds", default_idle_threshold_seconds);
    const std::uint64_t reported = keyed_number(args, "reportedIdleSeconds", 0);
    return Success{record_json(check_system_idle(threshold, reported))};
}

Outcome run_save_cached_recipe(nlohmann::json& args)
{
    // A missing key arrives as an empty string, which the command itself has to judge.
    const std::string platform = take_keyed_text(args, "platform");
    const std::string recipe_json = take_keyed_text(args, "recipeJson");
    return answer(save_cached_recipe(platform, recipe_json), text_json);
}

Outcome run_load_cached_recipe(nlohmann::json& args)
{
    return answer(load_cached_recipe(take_keyed_text(args, "platform")), optional_text_json);
}

Outcome run_inspect_local_video(nlohmann::json& args)
{
    return Success{record_json(inspect_local_video(take_payload_text(args)))};
}

Outcome run_list_account_workspaces(nlohmann::json& /*args*/)
{
    return answer(list_account_workspaces(), text_list_json);
}

Outcome run_ensure_account_workspace(nlohmann::json& args)
{
    return answer(ensure_account_workspace(take_payload_text(args)),
                  [](const WorkspaceProfile& profile) { return record_json(profile); });
}

struct Command {
    std::string_view name;
    Outcome (*run)(nlohmann::json& args);
};

// Adding a command takes a run_ function and an entry here. Names are compared exactly, and the
// first match wins.
constexpr std::array commands{
    Command{"check_system_idle", run_check_system_idle},
    Command{"save_cached_recipe", run_save_cached_recipe},
    Command{"load_cached_recipe", run_load_cached_recipe},
    Command{"inspect_local_video", run_inspect_local_video},
    Command{"list_account_workspaces", run_list_account_workspaces},
    Command{"ensure_account_workspace", run_ensure_account_workspace},
};

} // namespace

Outcome dispatch(std::string_view name, Payload payload)
{
    // This local owns the arguments, so commands may move strings out of it. A raw byte body
    // becomes null, and a command called with one still runs, on its defaults.
    nlohmann::json args = argument_value(std::move(payload));
    for (const Command& command : commands) {
        if (command.name == name) {
            return command.run(args);
        }
    }
    return NotHandled{};
}

} // namespace tavrelle
