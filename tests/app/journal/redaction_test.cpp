/*
 * Runs blot_secrets over a table of texts with one list of secrets and compares each result whole,
 * so blotting too much fails like blotting too little.
 */
#include "app/journal/redaction.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

TEST(BlotSecrets, BlotsEverySecretAndBearerCredentialAndNothingElse)
{
    // "t0k" begins "t0k-long" and is listed first. Replacing in list order would leave "***-long",
    // where the table wants a single "***". The empty entry must match nowhere.
    const std::vector<std::string> secrets{"t0k", "t0k-long", ""};
    const struct {
        const char* text;
        const char* blotted;
    } cases[] = {
        {"配方同步完成: douyin -> v1.4.0", "配方同步完成: douyin -> v1.4.0"},
        {"t0k and t0k again", "*** and *** again"},
        {"the longer t0k-long goes whole", "the longer *** goes whole"},
        {"Authorization: Bearer abc.DEF_1-2 sent", "Authorization: Bearer *** sent"},
        {"bearer\tabc", "bearer\t***"},
        {"BEARER  xyz", "BEARER  ***"},
        {"Bearer abc\nBearer def", "Bearer ***\nBearer ***"},
        {"Bearer", "Bearer"},
        {"Bearer ", "Bearer "},
        {"Bearer:abc", "Bearer:abc"},
        {"Forbearer x", "Forbearer x"},
        {"桌面助手 Bearer Token", "桌面助手 Bearer ***"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(blot_secrets(row.text, secrets), row.blotted);
    }
    EXPECT_EQ(blot_secrets("nothing to hide", {}), "nothing to hide");
}

} // namespace
} // namespace tavrelle
