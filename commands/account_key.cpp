/*
 * Reduces free text to one path component in two passes over decoded UTF-8: the first finds where
 * the non-blank text begins and ends, the second turns each character inside it into one ASCII
 * byte. Both loops advance by the decoded step's length, so it must be at least 1 for non-empty
 * text.
 */
#include "commands/account_key.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace tavrelle {

namespace {

constexpr std::size_t max_key_length = 96;

constexpr bool is_white_space(char32_t c)
{
    return (c >= U'\u0009' && c <= U'\u000D') || c == U' ' || c == U'\u0085' || c == U'\u00A0' ||
        c == U'\u1680' || (c >= U'\u2000' && c <= U'\u200A') || c == U'\u2028' || c == U'\u2029' ||
        c == U'\u202F' || c == U'\u205F' || c == U'\u3000';
}

constexpr bool is_kept(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
        c == U'-';
}

// Byte offsets of the text between leading and trailing white space; empty when all is blank.
std::string_view trimmed(std::string_view text)
{
    // Begin starts past end, so text with no visible character leaves begin < end false and gives
    // an empty view.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8_step(text.substr(at));
        if (!is_white_space(step.scalar)) {
            begin = std::min(begin, at);
            end = at + step.length;
        }
        at += step.length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

} // namespace

std::expected<std::string, std::string> sanitize_account_key(std::string_view text)
{
    std::string_view rest = trimmed(text);
    if (rest.empty()) {
        return std::unexpected("accountKey 不能为空");
    }
    std::string key;
    // Each character adds one byte, so key.size() counts characters: "a.店" becomes "a__".
    while (!rest.empty() && key.size() < max_key_length) {
        const Utf8Step step = decode_utf8_step(rest);
        key += is_kept(step.scalar) ? static_cast<char>(step.scalar) : '_';
        rest.remove_prefix(step.length);
    }
    return key;
}

} // namespace tavrelle
