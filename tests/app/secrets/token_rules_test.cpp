#include "app/secrets/token_rules.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// A token the store would cut at a NUL is refused before it reaches the store; anything else,
// however odd, is the user's to keep.
TEST(TokenRules, OnlyATokenTheStoreCanHoldWholeIsKept)
{
    const struct {
        std::string token;
        std::optional<SecretProblem> problem;
    } cases[] = {
        {"abc.DEF-123", std::nullopt},
        {"含中文 and spaces", std::nullopt},
        {std::string("ab\0cd", 5), SecretProblem{SecretFault::failed, "令牌含有空字符"}},
        {std::string("\0", 1), SecretProblem{SecretFault::failed, "令牌含有空字符"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(unkeepable_token(row.token), row.problem);
    }
}

TEST(TokenRules, TheKeyringLabelNamesTheProduct)
{
    EXPECT_EQ(token_label("澜岫 Tavrelle 桌面助手"), "澜岫 Tavrelle 桌面助手 云端令牌");
}

} // namespace
} // namespace tavrelle
