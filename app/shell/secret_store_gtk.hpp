#pragma once

#include "app/desktop/desktop_services.hpp"

namespace tavrelle {

// The token kept through libsecret in the session's Secret Service (GNOME Keyring, KWallet,
// KeePassXC), in an item whose schema name is the application id. Each call asks the service
// synchronously: the bridge answers one call at a time anyway, and a store that cannot answer
// (no session bus, no service, a locked collection the user did not unlock) fails with the
// service's reason.
SecretStore libsecret_store();

} // namespace tavrelle
