/*
 * The token check and the label are plain string work: neither asks the keyring, and an empty
 * token passes the check.
 */
#include "app/secrets/token_rules.hpp"

namespace tavrelle {

std::optional<SecretProblem> unkeepable_token(std::string_view token)
{
    if (token.find('\0') != std::string_view::npos) {
        return SecretProblem{SecretFault::failed, "令牌含有空字符"};
    }
    return std::nullopt;
}

std::string token_label(std::string_view product_name)
{
    return std::string(product_name) + " 云端令牌";
}

} // namespace tavrelle
