// Feeds sanitize_account_key arbitrary bytes. Whatever comes in, a key must be 1 to 96 bytes of
// A-Z, a-z, 0-9, "-" and "_" (so never "." or ".."), sanitizing it again must change nothing,
// and the one error must come exactly for input that is empty or only white space.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "commands/account_key.hpp"

namespace {

[[noreturn]] void violated(const char* what, std::string_view detail)
{
    std::fprintf(stderr, "property violated: %s\n  %.*s\n", what,
                 static_cast<int>(std::min<std::size_t>(detail.size(), 400)), detail.data());
    std::abort();
}

bool is_key_byte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_';
}

// The Unicode White_Space property, written out here independently of the code under test.
bool is_white_space(char32_t c)
{
    constexpr char32_t singles[] = {U' ',      U'\u0085', U'\u00A0', U'\u1680', U'\u2028',
                                    U'\u2029', U'\u202F', U'\u205F', U'\u3000'};
    return (c >= U'\t' && c <= U'\r') || (c >= U'\u2000' && c <= U'\u200A') ||
        std::ranges::find(singles, c) != std::end(singles);
}

// Every decoded character is white space; an ill-formed byte decodes to U+FFFD, which is not.
bool only_white_space(std::string_view text)
{
    while (!text.empty()) {
        const tavrelle::Utf8Step step = tavrelle::decode_utf8_step(text);
        if (!step.well_formed || !is_white_space(step.scalar)) {
            return false;
        }
        text.remove_prefix(step.length);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto key = tavrelle::sanitize_account_key(input);
    if (!key) {
        if (key.error() != "accountKey 不能为空") {
            violated("the only error is the empty-key text", key.error());
        }
        if (!only_white_space(input)) {
            violated("only empty or all-white-space input is refused", input);
        }
        return 0;
    }
    if (only_white_space(input)) {
        violated("empty or all-white-space input is refused", input);
    }
    if (key->empty() || key->size() > 96 || !std::ranges::all_of(*key, is_key_byte)) {
        violated("a key is 1 to 96 bytes of A-Z a-z 0-9 - _", *key);
    }
    if (*key == "." || *key == "..") {
        violated("a key never names the directory or its parent", *key);
    }
    const auto again = tavrelle::sanitize_account_key(*key);
    if (!again || *again != *key) {
        violated("a key sanitizes to itself", *key);
    }
    return 0;
}
