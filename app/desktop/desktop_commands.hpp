#pragma once

#include <string_view>

#include "app/calls/command_handler.hpp"
#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// The commands that reach the desktop through `services`, answered leniently like every other
// command (a missing or mistyped argument is its default):
//
//   load_remembered_connection            -> null, or {apiBaseUrl, token, tokenProblem}: the
//                                            token is "" when none was kept; tokenProblem says
//                                            why a kept token could not be read back, else ""
//   remember_connection {apiBaseUrl, token} -> {tokenKept, tokenProblem}: the API base goes
//                                            into the settings, the token into the secret store
//                                            only; when the store refuses, tokenProblem says why
//   forget_connection                     -> null; the settings and the kept token both go
//   get_start_at_login                    -> whether the desktop starts the app at login
//   set_start_at_login {enabled}          -> the state after the change
//   show_desktop_notification {tag, title, body} -> null
//   set_daemon_running {running, byHand}  -> null; byHand with running says the user started it
//
// Any other name goes on to `rest`.
CommandHandler with_desktop_commands(DesktopServices services, CommandHandler rest);

} // namespace tavrelle
