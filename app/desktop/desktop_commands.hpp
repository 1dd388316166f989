#pragma once

#include <string_view>

#include "app/calls/command_handler.hpp"
#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// The commands that reach the desktop through `services`, answered leniently like every other
// command (a missing or mistyped argument is its default):
//
//   load_remembered_connection            -> null, or {apiBaseUrl, token, tokenProblem}: the
//                                            token is "" when none was kept or it cannot be
//                                            had; tokenProblem is then, for a connection that
//                                            had a token, the one sentence that says why
//                                            (keyring absent, locked, the token missing or never
//                                            kept) and asks for it, else ""
//   remember_connection {apiBaseUrl, token} -> {tokenKept, tokenProblem}: the API base goes
//                                            into the settings, the token into the secret store
//                                            only; when the store refuses, tokenProblem says why
//   forget_connection                     -> null; the settings and the kept token both go
//   get_start_at_login                    -> whether the desktop starts the app at login
//   set_start_at_login {enabled}          -> the state after the change
//   show_desktop_notification {tag, title, body} -> null
//   set_daemon_running {running, byHand}  -> null; byHand with running says the user started it
//   keep_log_lines {lines}                -> null; the page's log lines, oldest first, go into
//                                            the kept log (entries that are not texts are left
//                                            out), with the remembered token blotted out
//   load_previous_run_log {count}         -> the newest `count` lines (20 when not given, at
//                                            most 500) of the previous run's log, oldest first
//   report_sync {platforms: {KEY: {ok, reason}}} -> null: how each platform's latest sync went
//
// The three connection commands answer later (Deferred) when they wait on the secret store,
// which may wait for the user to unlock it; the store is asked one call at a time. Any other
// name goes on to `rest`.
CommandHandler with_desktop_commands(DesktopServices services, CommandHandler rest);

} // namespace tavrelle
