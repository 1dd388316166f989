// The reason a person reads for what the page reports of a failed sync: the web engine's words
// and the page's short codes become short phrases in the language of the texts given, here the
// Chinese a zh_CN catalogue gives.
#include "app/health/failure_reason.hpp"

#include <string>

#include <gtest/gtest.h>

#include "app/health/plain_text.hpp"
#include "tests/app/health/chinese_texts.hpp"

namespace tavrelle {
namespace {

const ReasonTexts chinese = testing::chinese_notice_texts().reasons;

TEST(FailureReason, EngineAndPageTextsBecomeShortChineseReasons)
{
    const struct {
        const char* reported;
        const char* reason;
    } cases[] = {
        // What fetch rejects with when the cloud cannot be reached, in WebKit, Chromium, Gecko.
        {"Load failed", "无法连接云端"},
        {"Failed to fetch", "无法连接云端"},
        {"NetworkError when attempting to fetch resource.", "无法连接云端"},
        {"A server with the specified hostname could not be found.", "无法连接云端"},
        {"Could not connect: Connection refused", "无法连接云端"},
        {"Unacceptable TLS certificate", "云端证书不受信任"},
        {"请求超时", "请求超时"},
        {"The operation timed out.", "请求超时"},
        {"The operation was aborted.", "请求被中止"},
        {"JSON Parse error: Unexpected identifier \"oops\"", "云端答复无法解析"},
        {"Unexpected token '<', \"<html>\" is not valid JSON", "云端答复无法解析"},
        {"云端答复不是字节流", "云端答复无法解析"},
        {"收到未签名或算法不合法的配方包: douyin", "云端配方包未通过校验"},
        {"HTTP 401", "令牌被拒绝（HTTP 401）"},
        {"HTTP 403", "令牌被拒绝（HTTP 403）"},
        {"HTTP 404", "云端没有配方接口（HTTP 404）"},
        {"HTTP 429", "请求过于频繁（HTTP 429）"},
        {"HTTP 504", "云端响应超时（HTTP 504）"},
        {"HTTP 500", "云端服务出错（HTTP 500）"},
        {"HTTP 503", "云端服务出错（HTTP 503）"},
        {"HTTP 418", "云端答复异常（HTTP 418）"},
        // The page's own Chinese texts stay.
        {"云端答复未成功", "云端答复未成功"},
        {"云端答复超过 64 MiB", "云端答复超过 64 MiB"},
        // What nobody foresaw is shown as it is, marked as such.
        {"Something odd", "其他错误：Something odd"},
        {"HTTP 5000", "其他错误：HTTP 5000"},
        {"", "未知原因"},
        {"\n\t", "未知原因"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reported);
        EXPECT_EQ(failure_reason(row.reported, chinese), row.reason);
    }
}

TEST(FailureReason, ACloudsTextIsPlainAndShort)
{
    const std::string shouting(5000, 'x');
    const std::string reason = failure_reason("<script>" + shouting, chinese);
    EXPECT_EQ(character_count(reason), failure_reason_limit);
    EXPECT_TRUE(reason.starts_with("其他错误：＜script＞xxx"));
    EXPECT_TRUE(reason.ends_with("…"));
    EXPECT_EQ(failure_reason("\xe4\xb8 broken\x1b", chinese), "其他错误：\ufffd broken");
}

TEST(FailureReason, TakesItsWordsFromTheTextsItIsGiven)
{
    ReasonTexts texts = chinese;
    texts.unreachable = "Cannot reach the cloud";
    texts.token_refused = "HTTP {status}: token refused";
    texts.other = "{text} (unforeseen)";
    texts.unknown = std::string(60, 'u');
    const struct {
        const char* reported;
        std::string reason;
    } cases[] = {
        {"Load failed", "Cannot reach the cloud"},
        {"HTTP 403", "HTTP 403: token refused"},
        {"Something odd", "Something odd (unforeseen)"},
        // The page speaks Chinese whatever the user's language.
        {"云端答复未成功", "云端答复未成功"},
        // A translation longer than a reason may be is cut like a cloud's text.
        {"", std::string(failure_reason_limit - 1, 'u') + "…"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reported);
        EXPECT_EQ(failure_reason(row.reported, texts), row.reason);
    }
}

} // namespace
} // namespace tavrelle
