/*
 * Turns a remembered connection into JSON settings text and back, both directions sharing the same
 * four keys, so a key changed in one must change in the other.
 */
#include "app/desktop/settings_text.hpp"

#include <nlohmann/json.hpp>

namespace tavrelle {

std::string settings_text(const RememberedConnection& connection)
{
    nlohmann::ordered_json settings;
    settings["rememberConnection"] = true;
    settings["apiBaseUrl"] = connection.api_base_url;
    settings["tokenKept"] = connection.token_kept;
    if (connection.token_refused) {
        settings["tokenRefused"] = true;
    }
    // The replace handler puts U+FFFD where the address holds invalid UTF-8; the default handler
    // would throw instead.
    return settings.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<RememberedConnection> read_settings_text(std::string_view text)
{
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends in nullopt below.
    const auto settings = nlohmann::json::parse(text, nullptr, false);
    if (!settings.is_object()) {
        return std::nullopt;
    }
    const auto remember = settings.find("rememberConnection");
    const auto api_base = settings.find("apiBaseUrl");
    const auto token_kept = settings.find("tokenKept");
    const auto token_refused = settings.find("tokenRefused");
    if (remember == settings.end() || *remember != true || api_base == settings.end() ||
        !api_base->is_string()) {
        return std::nullopt;
    }
    // A missing flag, or one that is not the JSON value true, reads as false.
    return RememberedConnection{api_base->get<std::string>(),
                                token_kept != settings.end() && *token_kept == true,
                                token_refused != settings.end() && *token_refused == true};
}

} // namespace tavrelle
