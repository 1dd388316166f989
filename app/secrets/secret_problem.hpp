#pragma once

#include <string>

#include "app/secrets/secret_store.hpp"

namespace tavrelle {

// What a problem of the secret store is, told to the user as the clause a sentence of theirs
// begins with: the reason in Chinese and the service's own words in parentheses after it, as in
// "系统密钥环已锁定且没有解锁（/org/freedesktop/secrets/collection/login/1）".
std::string secret_problem_text(const SecretProblem& problem);

} // namespace tavrelle
