#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/secrets/secret_store.hpp"

namespace tavrelle {

// What the desktop offers the application besides its window: a secret store, a small settings
// file, starting at login, notifications, a place to show how syncing goes and a log kept across
// runs. Each platform's shell fills this in (the GTK shell with libsecret, GLib's user config
// folder, an XDG autostart entry, the notification service, a tray icon and GLib's user state
// folder; a macOS shell would use the Keychain, a login item and a menu bar extra); tests hand in
// fakes. Every error of the settings and of starting at login is a whole text the page can show;
// the secret store (SecretStore, in app/secrets/) tells what went wrong, and the desktop commands
// say it.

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

    friend bool operator==(const DesktopNotice&, const DesktopNotice&) = default;
};

// How each platform's latest sync went, as the page reports it after a sync: its key, and the
// failure text the page logged when it failed. The texts are the page's, unchecked.
struct PlatformSync {
    std::string platform;
    bool ok = false;
    std::string reason;
};

struct SyncReport {
    std::vector<PlatformSync> platforms;
};

// The page's log, kept across runs in the user's state folder so that it can be read after the
// window has gone.
struct KeptLog {
    // Keeps lines of this run, oldest first.
    std::function<std::expected<void, std::string>(std::span<const std::string> lines)> append;
    // The newest `count` lines of the run before this one, oldest first.
    std::function<std::expected<std::vector<std::string>, std::string>(std::size_t count)>
        previous_run;
    // A text no line kept from now on may hold (the token the user asked to remember).
    std::function<void(std::string_view secret)> withhold;
};

struct DesktopServices {
    SecretStore secrets;
    SettingsStore settings;
    LoginStart login_start;
    std::function<void(const DesktopNotice&)> notify;
    // Told whenever the page starts or stops its daemon, so that closing the window can keep a
    // running daemon syncing instead of ending it.
    std::function<void(bool running)> daemon_running;
    KeptLog log;
    // Told after each sync how it went, so that the desktop can show the sync's health and say
    // when it changes (app/health/ decides what to say).
    std::function<void(const SyncReport& report)> sync_reported;
    // Told when the user starts the daemon, rather than the page resuming a remembered
    // connection: the page's restarts before it no longer count against it.
    std::function<void()> daemon_started_by_hand;
};

// The platform's services, from its shell (the GTK one lives in app/shell/).
DesktopServices desktop_services();

} // namespace tavrelle
