#pragma once

#include "app/secrets/secret_store.hpp"

namespace tavrelle {

// The token kept through libsecret in the session's Secret Service (GNOME Keyring, KWallet,
// KeePassXC), in an item whose schema name is the application id. Every call is libsecret's
// asynchronous one, answered from the main loop, which runs on while the service waits for the
// user to unlock a keyring. What went wrong is told by kind: no service (no session bus, none
// installed), a keyring left locked (the user dismissed the unlock prompt), or another error,
// each with the service's own words. The copies of the store share one GCancellable, cancelled
// when the last of them goes: a call still waiting then answers no one.
SecretStore libsecret_store();

} // namespace tavrelle
