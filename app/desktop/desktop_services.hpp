#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrelle {

// What the desktop offers the application besides its window: a secret store, a small settings
// file, starting at login and notifications. Each platform's shell fills this in (the GTK shell
// with libsecret, GLib's user config folder, an XDG autostart entry and GNotification; a macOS
// shell would use the Keychain and a login item); tests hand in fakes. Every error is a whole
// text the page can show.

// The one token the application keeps, in the desktop's secret store and nowhere else.
struct SecretStore {
    // The kept token, or nullopt when none is kept; the error says why the store gave no answer.
    std::function<std::expected<std::optional<std::string>, std::string>()> lookup;
    std::function<std::expected<void, std::string>(std::string_view token)> store;
    // Removing a token that is not there succeeds.
    std::function<std::expected<void, std::string>()> clear;
};

// The application's settings as one text, kept whole; never holds a secret.
struct SettingsStore {
    // The text, or nullopt when there are no settings yet.
    std::function<std::expected<std::optional<std::string>, std::string>()> read;
    std::function<std::expected<void, std::string>(std::string_view text)> write;
    // Removing settings that are not there succeeds.
    std::function<std::expected<void, std::string>()> remove;
};

// Whether the desktop starts the application when the user logs in.
struct LoginStart {
    std::function<bool()> enabled;
    std::function<std::expected<void, std::string>(bool enable)> set;
};

// A desktop notification. A later one with the same non-empty tag replaces the earlier one.
// Activating it brings the main window back.
struct DesktopNotice {
    std::string tag;
    std::string title;
    std::string body;
};

struct DesktopServices {
    SecretStore secrets;
    SettingsStore settings;
    LoginStart login_start;
    std::function<void(const DesktopNotice&)> notify;
    // Told whenever the page starts or stops its daemon, so that closing the window can keep a
    // running daemon syncing instead of ending it.
    std::function<void(bool running)> daemon_running;
    // Told when the user starts the daemon, rather than the page resuming a remembered
    // connection: the page's restarts before it no longer count against it.
    std::function<void()> daemon_started_by_hand;
};

// The platform's services, from its shell (the GTK one lives in app/shell/).
DesktopServices desktop_services();

} // namespace tavrelle
