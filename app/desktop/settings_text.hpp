#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrelle {

// A connection the user asked the application to remember: the cloud's API base, and whether
// its token went into the secret store. The token itself is never part of the settings.
struct RememberedConnection {
    std::string api_base_url;
    bool token_kept = false;
    // The connection had a token that the secret store refused: the next start must ask for it
    // rather than connect without one.
    bool token_refused = false;

    friend bool operator==(const RememberedConnection&, const RememberedConnection&) = default;
};

// The settings file's text: a JSON object with the keys rememberConnection (always true),
// apiBaseUrl and tokenKept, and tokenRefused (true) when the store refused the token.
std::string settings_text(const RememberedConnection& connection);

// The remembered connection in a settings text, or nullopt when the text is not such an object
// or does not remember a connection. A settings file damaged by hand then counts as nothing
// remembered rather than as an error the user cannot get past.
std::optional<RememberedConnection> read_settings_text(std::string_view text);

} // namespace tavrelle
