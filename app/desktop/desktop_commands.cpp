#include "app/desktop/desktop_commands.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/calls/arguments.hpp"
#include "app/calls/reply_json.hpp"
#include "app/desktop/settings_text.hpp"
#include "app/secrets/secret_problem.hpp"
#include "app/secrets/secret_queue.hpp"

namespace tavrelle {
namespace {

const Success null_reply{"null"};

// The remembered connection in the settings, nullopt when there is none or it cannot be read.
std::optional<RememberedConnection> remembered(const DesktopServices& services)
{
    auto text = services.settings.read();
    if (!text || !*text) {
        return std::nullopt;
    }
    return read_settings_text(**text);
}

// Why the token of `connection` could not be had at launch, as one sentence the page logs:
// nothing when `found` holds it.
std::string launch_token_problem(const RememberedConnection& connection,
                                 const SecretResult<std::optional<std::string>>& found)
{
    if (!found) {
        return secret_problem_text(found.error()) + "，无法取回记住的令牌，请输入令牌后启动";
    }
    // The store answers now, but it held no token of this connection when it was remembered;
    // what it holds is left from an earlier one.
    if (connection.token_refused) {
        return "记住连接时令牌没能存入系统密钥环，请输入令牌后启动";
    }
    if (!*found) {
        return "系统密钥环中没有找到记住的令牌，请输入令牌后启动";
    }
    return {};
}

Success connection_reply(const RememberedConnection& connection, std::string token,
                         std::string problem)
{
    nlohmann::ordered_json reply;
    reply["apiBaseUrl"] = connection.api_base_url;
    reply["token"] = std::move(token);
    reply["tokenProblem"] = std::move(problem);
    return Success{compact_json(reply)};
}

Outcome load_remembered_connection(const DesktopServices& services, nlohmann::json& /*args*/)
{
    auto text = services.settings.read();
    if (!text) {
        return Failure{std::move(text.error())};
    }
    auto connection = *text ? read_settings_text(**text) : std::nullopt;
    if (!connection) {
        return null_reply;
    }
    if (!connection->token_kept && !connection->token_refused) {
        return connection_reply(*connection, "", "");
    }
    // A refused token is asked after too: the store's answer says why it cannot be had.
    return Deferred{[secrets = services.secrets, log = services.log,
                     connection = std::move(*connection)](std::function<void(Settled)> answer) {
        secrets.lookup([connection, log, answer = std::move(answer)](
                           SecretResult<std::optional<std::string>> found) {
            std::string problem = launch_token_problem(connection, found);
            std::string token = problem.empty() ? std::move(**found) : std::string();
            if (!token.empty()) {
                // The page never logs the token; should it ever, the kept log blots it out.
                log.withhold(token);
            }
            answer(connection_reply(connection, std::move(token), std::move(problem)));
        });
    }};
}

Outcome answered_now(Settled settled)
{
    return std::visit([](auto& answer) -> Outcome { return std::move(answer); }, settled);
}

// Writes the remembered connection once the store has answered about its token, and answers.
Settled keep_connection(const DesktopServices& services, RememberedConnection connection,
                        std::string problem)
{
    const bool token_kept = connection.token_kept;
    if (auto written = services.settings.write(settings_text(connection)); !written) {
        // Without settings nothing is remembered, so a token left in the store would only linger.
        if (token_kept) {
            services.secrets.clear([](SecretResult<void>) {});
        }
        return Failure{std::move(written.error())};
    }
    nlohmann::ordered_json reply;
    reply["tokenKept"] = token_kept;
    reply["tokenProblem"] = std::move(problem);
    return Success{compact_json(reply)};
}

Outcome remember_connection(const DesktopServices& services, nlohmann::json& args)
{
    std::string api_base_url = take_keyed_text(args, "apiBaseUrl");
    std::string token = take_keyed_text(args, "token");
    if (!token.empty()) {
        services.log.withhold(token); // kept or not, it is the user's credential
    }
    if (api_base_url.empty()) {
        return Failure{"apiBaseUrl 不能为空"};
    }
    RememberedConnection connection{std::move(api_base_url)};
    if (token.empty()) {
        // An empty token is nothing to keep; one kept before must not come back at the next start.
        services.secrets.clear([](SecretResult<void>) {});
        return answered_now(keep_connection(services, std::move(connection), ""));
    }
    return Deferred{[services, connection = std::move(connection),
                     token = std::move(token)](std::function<void(Settled)> answer) {
        services.secrets.store(
            token,
            [services, connection, answer = std::move(answer)](SecretResult<void> stored) mutable {
                connection.token_kept = stored.has_value();
                connection.token_refused = !stored;
                answer(keep_connection(services, std::move(connection),
                                       stored ? "" : secret_problem_text(stored.error())));
            });
    }};
}

Outcome forget_connection(const DesktopServices& services, nlohmann::json& /*args*/)
{
    return Deferred{[services](std::function<void(Settled)> answer) {
        const auto connection = remembered(services);
        const bool token_kept = connection && connection->token_kept;
        auto removed = services.settings.remove();
        // Cleared whatever the settings say: they may have been damaged or removed by hand.
        services.secrets.clear([token_kept, removed = std::move(removed),
                                answer = std::move(answer)](SecretResult<void> cleared) {
            if (!removed) {
                answer(Failure{removed.error()});
            } else if (!cleared && token_kept) {
                answer(Failure{"无法从密钥环删除令牌: " + secret_problem_text(cleared.error())});
            } else {
                answer(null_reply);
            }
        });
    }};
}

Outcome get_start_at_login(const DesktopServices& services, nlohmann::json& /*args*/)
{
    return Success{compact_json(services.login_start.enabled())};
}

Outcome set_start_at_login(const DesktopServices& services, nlohmann::json& args)
{
    if (auto changed = services.login_start.set(keyed_flag(args, "enabled")); !changed) {
        return Failure{std::move(changed.error())};
    }
    return Success{compact_json(services.login_start.enabled())};
}

Outcome show_desktop_notification(const DesktopServices& services, nlohmann::json& args)
{
    DesktopNotice notice{take_keyed_text(args, "tag"), take_keyed_text(args, "title"),
                         take_keyed_text(args, "body")};
    if (notice.title.empty()) {
        return Failure{"通知标题不能为空"};
    }
    services.notify(notice);
    return null_reply;
}

Outcome set_daemon_running(const DesktopServices& services, nlohmann::json& args)
{
    const bool running = keyed_flag(args, "running");
    services.daemon_running(running);
    if (running && keyed_flag(args, "byHand")) {
        services.daemon_started_by_hand();
    }
    return null_reply;
}

Outcome keep_log_lines(const DesktopServices& services, nlohmann::json& args)
{
    std::vector<std::string> lines;
    const auto found = args.is_object() ? args.find("lines") : args.end();
    if (found != args.end() && found->is_array()) {
        for (nlohmann::json& line : *found) {
            if (line.is_string()) {
                lines.push_back(std::move(line.get_ref<std::string&>()));
            }
        }
    }
    if (auto kept = services.log.append(lines); !kept) {
        return Failure{std::move(kept.error())};
    }
    return null_reply;
}

constexpr std::uint64_t shown_previous_lines = 20;
constexpr std::uint64_t most_previous_lines = 500;

Outcome load_previous_run_log(const DesktopServices& services, nlohmann::json& args)
{
    const std::uint64_t count =
        std::min(keyed_number(args, "count", shown_previous_lines), most_previous_lines);
    auto lines = services.log.previous_run(static_cast<std::size_t>(count));
    if (!lines) {
        return Failure{std::move(lines.error())};
    }
    return Success{text_list_json(std::move(*lines))};
}

// Each entry of `platforms` is one platform's outcome: {ok, reason}, taken leniently like every
// argument (anything but an object is a failure without a reason).
Outcome report_sync(const DesktopServices& services, nlohmann::json& args)
{
    SyncReport report;
    if (args.is_object()) {
        const auto found = args.find("platforms");
        if (found != args.end() && found->is_object()) {
            for (auto& [platform, outcome] : found->items()) {
                report.platforms.push_back(
                    {platform, keyed_flag(outcome, "ok"), take_keyed_text(outcome, "reason")});
            }
        }
    }
    services.sync_reported(report);
    return null_reply;
}

struct DesktopCommand {
    std::string_view name;
    Outcome (*run)(const DesktopServices& services, nlohmann::json& args);
};

constexpr std::array desktop_commands{
    DesktopCommand{"load_remembered_connection", load_remembered_connection},
    DesktopCommand{"remember_connection", remember_connection},
    DesktopCommand{"forget_connection", forget_connection},
    DesktopCommand{"get_start_at_login", get_start_at_login},
    DesktopCommand{"set_start_at_login", set_start_at_login},
    DesktopCommand{"show_desktop_notification", show_desktop_notification},
    DesktopCommand{"set_daemon_running", set_daemon_running},
    DesktopCommand{"keep_log_lines", keep_log_lines},
    DesktopCommand{"load_previous_run_log", load_previous_run_log},
    DesktopCommand{"report_sync", report_sync},
};

} // namespace

CommandHandler with_desktop_commands(DesktopServices services, CommandHandler rest)
{
    // One secret call at a time, across all copies of the handler.
    services.secrets = one_at_a_time(std::move(services.secrets));
    return [services = std::move(services), rest = std::move(rest)](std::string_view name,
                                                                    Payload payload) -> Outcome {
        for (const DesktopCommand& command : desktop_commands) {
            if (command.name == name) {
                nlohmann::json args = argument_value(std::move(payload));
                return command.run(services, args);
            }
        }
        return rest(name, std::move(payload));
    };
}

} // namespace tavrelle
