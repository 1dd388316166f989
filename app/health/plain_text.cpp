#include "app/health/plain_text.hpp"

#include "base/utf8.hpp"

namespace tavrelle {
namespace {

constexpr std::string_view ellipsis = "…";

bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Characters that change how the text around them reads without showing themselves: a cloud's
// text could use them to make a notice say something other than what it holds.
bool is_invisible(char32_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF || c == 0x00AD;
}

bool is_blank(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
        c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029;
}

// The full-width form of a character that markup would read, or empty for any other.
std::string_view without_markup(char32_t c)
{
    switch (c) {
    case '<':
        return "＜";
    case '>':
        return "＞";
    case '&':
        return "＆";
    default:
        return {};
    }
}

} // namespace

std::size_t character_count(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_utf8_step(text.substr(at)).length) {
        ++count;
    }
    return count;
}

std::string cut_to_characters(std::string_view text, std::size_t max_characters)
{
    if (character_count(text) <= max_characters) {
        return std::string(text);
    }
    // Room for the ellipsis, which counts as one character.
    const std::size_t kept = max_characters == 0 ? 0 : max_characters - 1;
    std::size_t end = 0;
    for (std::size_t count = 0; count < kept; ++count) {
        end += decode_utf8_step(text.substr(end)).length;
    }
    std::string cut(text.substr(0, end));
    while (!cut.empty() && cut.back() == ' ') {
        cut.pop_back();
    }
    if (max_characters > 0) {
        cut += ellipsis;
    }
    return cut;
}

std::string plain_text(std::string_view text, std::size_t max_characters)
{
    const std::string valid = lossy_utf8(text);
    const std::string_view rest_of = valid;
    std::string kept;
    bool blank_pending = false;
    for (std::size_t at = 0; at < rest_of.size();) {
        const Utf8Step step = decode_utf8_step(rest_of.substr(at));
        const std::string_view bytes = rest_of.substr(at, step.length);
        at += step.length;
        if (is_blank(step.scalar)) {
            blank_pending = !kept.empty();
            continue;
        }
        if (is_control(step.scalar) || is_invisible(step.scalar)) {
            continue;
        }
        if (blank_pending) {
            kept += ' ';
            blank_pending = false;
        }
        const std::string_view replaced = without_markup(step.scalar);
        kept += replaced.empty() ? bytes : replaced;
    }
    return cut_to_characters(kept, max_characters);
}

} // namespace tavrelle
