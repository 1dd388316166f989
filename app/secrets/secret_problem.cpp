/*
 * Builds the message from a fixed clause chosen by the fault, followed by the detail in full-width
 * parentheses.
 */
#include "app/secrets/secret_problem.hpp"

namespace tavrelle {

std::string secret_problem_text(const SecretProblem& problem)
{
    std::string text;
    switch (problem.fault) {
    case SecretFault::absent:
        text = "没有可用的系统密钥环";
        break;
    case SecretFault::locked:
        text = "系统密钥环已锁定且没有解锁";
        break;
    case SecretFault::failed:
        text = "系统密钥环出错";
        break;
    }
    // An empty detail adds nothing, which avoids a bare "（）".
    if (!problem.detail.empty()) {
        text += "（" + problem.detail + "）";
    }
    return text;
}

} // namespace tavrelle
