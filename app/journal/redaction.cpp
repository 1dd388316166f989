/*
 * Removes secrets from a text in two passes. blot_secrets first replaces the known secrets
 * literally, then hands its result to blot_bearer_credentials, which finds credentials by their
 * place after the word "bearer" and so needs no list. Each pass builds a new string and leaves the
 * caller's text as it was.
 */
#include "app/journal/redaction.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tavrelle {
namespace {

// ASCII only, whatever the locale: a byte of a multi-byte UTF-8 character does not count, so
// "bearer" straight after one still starts a word.
bool is_word_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool is_space(char c)
{
    return is_blank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Whether `text` holds the word "bearer", in any case, at `at`.
bool bearer_at(std::string_view text, std::size_t at)
{
    constexpr std::string_view word = "bearer";
    // `at` must not exceed the size, or the unsigned subtraction wraps. The look at the character
    // before keeps "forbearer" from matching.
    if (text.size() - at < word.size() || (at > 0 && is_word_character(text[at - 1]))) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = text[at + i];
        if (c != word[i] && c != word[i] - 'a' + 'A') {
            return false;
        }
    }
    return true;
}

std::string blot_bearer_credentials(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (!bearer_at(text, at)) {
            result += text[at++];
            continue;
        }
        std::size_t end = at + 6;
        while (end < text.size() && is_blank(text[end])) {
            ++end;
        }
        const std::size_t credential = end;
        while (end < text.size() && !is_space(text[end])) {
            ++end;
        }
        result.append(text.substr(at, credential - at));
        // Blanks and something after them are both required. In "Bearer abc" the credential starts
        // at 7 and ends at 10, giving "Bearer ***"; "bearers" has no blank and is copied
        // unchanged.
        if (end > credential && credential > at + 6) {
            result += blotted;
        } else {
            result.append(text.substr(credential, end - credential)); // a word, not a credential
        }
        at = end;
    }
    return result;
}

} // namespace

std::string blot_secrets(std::string_view text, std::span<const std::string> secrets)
{
    std::vector<std::string_view> longest_first;
    for (const std::string& secret : secrets) {
        if (!secret.empty()) {
            longest_first.emplace_back(secret);
        }
    }
    // With "abc" and "abcdef" both secret, replacing the shorter first would leave "***def"
    // behind.
    std::ranges::sort(longest_first,
                      [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    std::string result(text);
    for (const std::string_view secret : longest_first) {
        std::string blotted_text;
        std::size_t from = 0;
        for (auto found = result.find(secret); found != std::string::npos;
             found = result.find(secret, from)) {
            blotted_text.append(result, from, found - from);
            blotted_text += blotted;
            from = found + secret.size();
        }
        blotted_text.append(result, from);
        result = std::move(blotted_text);
    }
    // A known secret after "Bearer" is "***" by now, and this pass turns it into "***" again.
    return blot_bearer_credentials(result);
}

} // namespace tavrelle
