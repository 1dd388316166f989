#include "app/desktop/desktop_commands.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/calls/arguments.hpp"
#include "app/calls/reply_json.hpp"
#include "app/desktop/settings_text.hpp"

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

Outcome load_remembered_connection(const DesktopServices& services, nlohmann::json& /*args*/)
{
    auto text = services.settings.read();
    if (!text) {
        return Failure{std::move(text.error())};
    }
    const auto connection = *text ? read_settings_text(**text) : std::nullopt;
    if (!connection) {
        return null_reply;
    }
    std::string token;
    std::string problem;
    if (connection->token_kept) {
        auto found = services.secrets.lookup();
        if (!found) {
            problem = std::move(found.error());
        } else if (!*found) {
            problem = "密钥环中没有找到记住的令牌";
        } else {
            token = std::move(**found);
        }
    }
    nlohmann::ordered_json reply;
    reply["apiBaseUrl"] = connection->api_base_url;
    reply["token"] = std::move(token);
    reply["tokenProblem"] = std::move(problem);
    return Success{compact_json(reply)};
}

Outcome remember_connection(const DesktopServices& services, nlohmann::json& args)
{
    std::string api_base_url = take_keyed_text(args, "apiBaseUrl");
    const std::string token = take_keyed_text(args, "token");
    if (api_base_url.empty()) {
        return Failure{"apiBaseUrl 不能为空"};
    }
    bool token_kept = false;
    std::string problem;
    if (token.empty()) {
        // An empty token is nothing to keep; one kept before must not come back at the next start.
        (void)services.secrets.clear();
    } else if (auto stored = services.secrets.store(token); stored) {
        token_kept = true;
    } else {
        problem = std::move(stored.error());
    }
    const RememberedConnection connection{std::move(api_base_url), token_kept};
    if (auto written = services.settings.write(settings_text(connection)); !written) {
        // Without settings nothing is remembered, so a token left in the store would only linger.
        if (token_kept) {
            (void)services.secrets.clear();
        }
        return Failure{std::move(written.error())};
    }
    nlohmann::ordered_json reply;
    reply["tokenKept"] = token_kept;
    reply["tokenProblem"] = std::move(problem);
    return Success{compact_json(reply)};
}

Outcome forget_connection(const DesktopServices& services, nlohmann::json& /*args*/)
{
    const auto connection = remembered(services);
    const bool token_kept = connection && connection->token_kept;
    auto removed = services.settings.remove();
    // Cleared whatever the settings say: they may have been damaged or removed by hand.
    auto cleared = services.secrets.clear();
    if (!removed) {
        return Failure{std::move(removed.error())};
    }
    if (!cleared && token_kept) {
        return Failure{std::move(cleared.error())};
    }
    return null_reply;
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
};

} // namespace

CommandHandler with_desktop_commands(DesktopServices services, CommandHandler rest)
{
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
