#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/secrets/secret_store.hpp"

namespace tavrelle {

// Why `token` cannot be kept in the secret store, or nothing when it can. The store takes a C
// string: a NUL would cut the token short and keep another one than the user gave.
std::optional<SecretProblem> unkeepable_token(std::string_view token);

// The label the desktop's keyring manager shows for the kept token, naming the product it is for.
std::string token_label(std::string_view product_name);

} // namespace tavrelle
