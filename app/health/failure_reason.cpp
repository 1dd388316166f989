#include "app/health/failure_reason.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/health/plain_text.hpp"
#include "app/texts/filled.hpp"
#include "base/utf8.hpp"

namespace tavrelle {
namespace {

using namespace std::string_view_literals;

// How much of a reported text is looked at; a longer one is no engine message anyway.
constexpr std::size_t examined_limit = 200;

// Lower-case pieces of what WebKit, other engines and the page say, and the reason each means.
// The first piece found in the text wins, so the narrower meanings come first.
constexpr std::array<std::pair<std::string_view, std::string ReasonTexts::*>, 24> known_pieces{{
    {"load failed"sv, &ReasonTexts::unreachable},
    {"failed to fetch"sv, &ReasonTexts::unreachable},
    {"networkerror"sv, &ReasonTexts::unreachable},
    {"network request failed"sv, &ReasonTexts::unreachable},
    {"network connection was lost"sv, &ReasonTexts::unreachable},
    {"not connected to the internet"sv, &ReasonTexts::unreachable},
    {"could not connect"sv, &ReasonTexts::unreachable},
    {"couldn't connect"sv, &ReasonTexts::unreachable},
    {"connection refused"sv, &ReasonTexts::unreachable},
    {"connection reset"sv, &ReasonTexts::unreachable},
    {"could not resolve"sv, &ReasonTexts::unreachable},
    {"could not be found"sv, &ReasonTexts::unreachable},
    {"certificate"sv, &ReasonTexts::untrusted_certificate},
    {"tls"sv, &ReasonTexts::untrusted_certificate},
    {"ssl"sv, &ReasonTexts::untrusted_certificate},
    {"请求超时"sv, &ReasonTexts::timed_out},
    {"timed out"sv, &ReasonTexts::timed_out},
    {"timeout"sv, &ReasonTexts::timed_out},
    {"abort"sv, &ReasonTexts::aborted},
    {"json"sv, &ReasonTexts::unreadable_reply},
    {"unexpected"sv, &ReasonTexts::unreadable_reply},
    {"syntaxerror"sv, &ReasonTexts::unreadable_reply},
    {"云端答复不是字节流"sv, &ReasonTexts::unreadable_reply},
    {"配方包"sv, &ReasonTexts::bundle_refused},
}};

std::string ascii_lower(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// The status of the page's "HTTP 503", or nullopt for any other text.
std::optional<int> http_status(std::string_view text)
{
    constexpr std::string_view prefix = "HTTP ";
    if (text.size() != prefix.size() + 3 || !text.starts_with(prefix)) {
        return std::nullopt;
    }
    int status = 0;
    for (const char digit : text.substr(prefix.size())) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        status = status * 10 + (digit - '0');
    }
    return status;
}

std::string http_reason(int status, const ReasonTexts& texts)
{
    const std::string ReasonTexts::*reason = &ReasonTexts::unexpected_status;
    if (status == 401 || status == 403) {
        reason = &ReasonTexts::token_refused;
    } else if (status == 404) {
        reason = &ReasonTexts::no_recipe_endpoint;
    } else if (status == 408 || status == 504) {
        reason = &ReasonTexts::cloud_timed_out;
    } else if (status == 429) {
        reason = &ReasonTexts::too_many_requests;
    } else if (status >= 500 && status <= 599) {
        reason = &ReasonTexts::cloud_failed;
    }
    return filled(texts.*reason, {{"status", std::to_string(status)}});
}

bool has_chinese(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = decode_utf8_step(text.substr(at));
        if (step.scalar >= 0x4E00 && step.scalar <= 0x9FFF) {
            return true;
        }
        at += step.length;
    }
    return false;
}

} // namespace

std::string failure_reason(std::string_view reported, const ReasonTexts& texts)
{
    const std::string text = plain_text(reported, examined_limit);
    std::string reason;
    if (text.empty()) {
        reason = texts.unknown;
    } else if (const auto status = http_status(text)) {
        reason = http_reason(*status, texts);
    } else {
        const std::string lower = ascii_lower(text);
        const auto known = std::ranges::find_if(known_pieces, [&](const auto& entry) {
            return lower.find(entry.first) != std::string::npos;
        });
        // The page's own texts are Chinese already; an engine's that we do not know are not.
        reason = known != known_pieces.end() ? texts.*(known->second)
            : has_chinese(text)              ? text
                                             : filled(texts.other, {{"text", text}});
    }
    // A translation may be longer than the phrase it stands for.
    return cut_to_characters(reason, failure_reason_limit);
}

} // namespace tavrelle
