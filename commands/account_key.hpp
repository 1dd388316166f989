#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tavrelle {

// Turns an account key or a platform name into one safe path component: trimmed of Unicode
// white space, every character other than A-Z, a-z, 0-9 and "-" replaced by "_", cut to 96
// characters. Fails with "accountKey 不能为空" when nothing is left after trimming.
std::expected<std::string, std::string> sanitize_account_key(std::string_view text);

} // namespace tavrelle
