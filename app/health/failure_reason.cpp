#include "app/health/failure_reason.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/health/plain_text.hpp"
#include "base/utf8.hpp"

namespace tavrelle {
namespace {

using namespace std::string_view_literals;

// How much of a reported text is looked at; a longer one is no engine message anyway.
constexpr std::size_t examined_limit = 200;

// Lower-case pieces of what WebKit, other engines and the page say, and the phrase each means.
// The first piece found in the text wins, so the narrower meanings come first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> known_pieces{{
    {"load failed"sv, "无法连接云端"sv},
    {"failed to fetch"sv, "无法连接云端"sv},
    {"networkerror"sv, "无法连接云端"sv},
    {"network request failed"sv, "无法连接云端"sv},
    {"network connection was lost"sv, "无法连接云端"sv},
    {"not connected to the internet"sv, "无法连接云端"sv},
    {"could not connect"sv, "无法连接云端"sv},
    {"couldn't connect"sv, "无法连接云端"sv},
    {"connection refused"sv, "无法连接云端"sv},
    {"connection reset"sv, "无法连接云端"sv},
    {"could not resolve"sv, "无法连接云端"sv},
    {"could not be found"sv, "无法连接云端"sv},
    {"certificate"sv, "云端证书不受信任"sv},
    {"tls"sv, "云端证书不受信任"sv},
    {"ssl"sv, "云端证书不受信任"sv},
    {"请求超时"sv, "请求超时"sv},
    {"timed out"sv, "请求超时"sv},
    {"timeout"sv, "请求超时"sv},
    {"abort"sv, "请求被中止"sv},
    {"json"sv, "云端答复无法解析"sv},
    {"unexpected"sv, "云端答复无法解析"sv},
    {"syntaxerror"sv, "云端答复无法解析"sv},
    {"云端答复不是字节流"sv, "云端答复无法解析"sv},
    {"配方包"sv, "云端配方包未通过校验"sv},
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

std::string http_reason(int status)
{
    const std::string code = "（HTTP " + std::to_string(status) + "）";
    if (status == 401 || status == 403) {
        return "令牌被拒绝" + code;
    }
    if (status == 404) {
        return "云端没有配方接口" + code;
    }
    if (status == 408 || status == 504) {
        return "云端响应超时" + code;
    }
    if (status == 429) {
        return "请求过于频繁" + code;
    }
    if (status >= 500 && status <= 599) {
        return "云端服务出错" + code;
    }
    return "云端答复异常" + code;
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

std::string failure_reason(std::string_view reported)
{
    const std::string text = plain_text(reported, examined_limit);
    if (text.empty()) {
        return "未知原因";
    }
    if (const auto status = http_status(text)) {
        return http_reason(*status);
    }
    const std::string lower = ascii_lower(text);
    for (const auto& [piece, reason] : known_pieces) {
        if (lower.find(piece) != std::string::npos) {
            return std::string(reason);
        }
    }
    // The page's own texts are Chinese already; an engine's that we do not know are not.
    return cut_to_characters(has_chinese(text) ? text : "其他错误：" + text, failure_reason_limit);
}

} // namespace tavrelle
