#pragma once

#include <string_view>

namespace tavrelle {

// Names that the native side shares with the page script and with the development cloud. They
// live here only: the shell and the development cloud compile these, and a test holds the page
// script (page/bridge_cache.js; the page's modules run unbuilt) to the same bridge object name.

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

} // namespace tavrelle
