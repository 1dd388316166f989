#pragma once

#include <string_view>

namespace tavrelle {

// Names that the native side shares with the page script and with the development cloud. They
// live here only: the shell and the development cloud compile these, and a test holds the page's
// modules, which run unbuilt, to the same names (the bridge object's in page/bridge_cache.js, the
// event's and its commands' in page/recovery.js).

// The origin the embedded page is served under, so what "'self'" in its policy means.
inline constexpr std::string_view app_origin = "tavrelle://app";

// The origin of the loopback server that a development build takes the page from.
inline constexpr std::string_view development_origin = "http://localhost:1420";

// The script message channel the page script posts calls on
// (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view bridge_channel = "tavrelle";

// The page's global object whose invoke(name, payload) carries a call to native code.
inline constexpr std::string_view bridge_object_name = "__TAVRELLE_BRIDGE__";

// The fragment key with which the shell loads the page again after its web process ended
// ("#restarted=crashed"), and the reasons it names; the page reads them to tell its log why.
// After "repeated" (too many restarts close together) the page does not resume a remembered
// connection by itself.
inline constexpr std::string_view page_restart_fragment = "restarted";
inline constexpr std::string_view page_restart_reason_crashed = "crashed";
inline constexpr std::string_view page_restart_reason_memory = "memory";
inline constexpr std::string_view page_restart_reason_repeated = "repeated";

// The executable's option that starts it quietly, as the autostart entry does at login.
inline constexpr std::string_view background_option = "--background";

// The DOM event on the page's window through which the shell hands the page a command of the
// desktop's, named in its detail's `command` (page_event_script): the tray menu's, which the page
// runs as its sync, start and stop buttons, and the ones that ask the page to sync at once because
// the network is back or the machine has woken.
inline constexpr std::string_view page_command_event = "tavrelle-native";
inline constexpr std::string_view page_command_sync = "sync";
inline constexpr std::string_view page_command_start = "start";
inline constexpr std::string_view page_command_stop = "stop";
inline constexpr std::string_view page_command_network_back = "network-back";
inline constexpr std::string_view page_command_woke = "woke";

} // namespace tavrelle
