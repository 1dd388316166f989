#pragma once

#include "app/secrets/secret_store.hpp"

namespace tavrelle {

// `store`, asked one call at a time in the order the calls come: each starts once every call
// before it has answered. Without this a token stored while an earlier clear runs could be the
// one removed (libsecret clears by searching, then removing what it found), and a lookup
// waiting on the user's unlock prompt would race the calls behind it. Copies share one queue.
SecretStore one_at_a_time(SecretStore store);

} // namespace tavrelle
