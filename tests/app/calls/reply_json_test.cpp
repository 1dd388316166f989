/*
 * Checks the exact JSON text of command replies, first for single records, texts and lists, then
 * for the envelope that wraps a finished call. Each test is a table whose rows hold the produced
 * value beside the expected bytes. Comparing text and not parsed JSON lets key order, spacing and
 * escaping count.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/calls/reply_envelope.hpp"
#include "app/calls/reply_json.hpp"

namespace tavrelle {
namespace {

TEST(ReplyJson, RecordsAreCompactWithKeysInFieldOrder)
{
    struct Case {
        const char* what;
        std::string json;
        std::string_view expected;
    };
    // 18446744073709551615 is the largest 64-bit unsigned value and must keep each digit, which a
    // detour through double would round. 4294967296 is one more than 32 bits can hold. A reason of
    // nullopt is written as null, so the key stays in the reply.
    const Case cases[] = {
        {"idle status", record_json(SystemIdleStatus{0, false, 900, 1797000000123}),
         R"({"idleSeconds":0,"isIdle":false,"thresholdSeconds":900,"timestampMs":1797000000123})"},
        {"idle status at the limits",
         record_json(SystemIdleStatus{18446744073709551615U, true, 18446744073709551615U, 0}),
         R"({"idleSeconds":18446744073709551615,"isIdle":true,)"
         R"("thresholdSeconds":18446744073709551615,"timestampMs":0})"},
        {"video that passes",
         record_json(VideoFileCheck{true, "/v/a.MP4", 4294967296, "mp4", true, true, std::nullopt}),
         R"({"exists":true,"path":"/v/a.MP4","sizeBytes":4294967296,"extension":"mp4",)"
         R"("validFormat":true,"withinSizeLimit":true,"reason":null})"},
        {"missing video",
         record_json(
             VideoFileCheck{false, "", 0, "", false, false, "视频文件不存在或不是常规文件"}),
         R"({"exists":false,"path":"","sizeBytes":0,"extension":"","validFormat":false,)"
         R"("withinSizeLimit":false,"reason":"视频文件不存在或不是常规文件"})"},
        {"workspace profile",
         record_json(WorkspaceProfile{"  Shop A  ", "Shop_A", "/h/ws/Shop_A",
                                      "/h/ws/Shop_A/storage-state.json", "/h/ws/Shop_A/cache",
                                      1797000000123}),
         R"({"accountKey":"  Shop A  ","sanitizedKey":"Shop_A","profileDir":"/h/ws/Shop_A",)"
         R"("storageStatePath":"/h/ws/Shop_A/storage-state.json","cacheDir":"/h/ws/Shop_A/cache",)"
         R"("createdAtMs":1797000000123})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.json, c.expected);
    }
}

TEST(ReplyJson, TextsListsAndNothing)
{
    struct Case {
        const char* what;
        std::string json;
        std::string_view expected;
    };
    const Case cases[] = {
        {"text", text_json("/h/_recipes/douyin.json"), R"("/h/_recipes/douyin.json")"},
        {"escapes", text_json("q\"b\\n\n\t\x01"), R"("q\"b\\n\n\t\u0001")"},
        {"non-ASCII stays", text_json("中文 😀"), "\"中文 😀\""},
        {"invalid UTF-8 replaced",
         text_json("a\xFF"
                   "b"),
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"stored text", optional_text_json(std::string(R"({"a":1})")), R"("{\"a\":1}")"},
        {"empty stored text", optional_text_json(std::string()), R"("")"},
        {"nothing stored", optional_text_json(std::nullopt), "null"},
        {"names", text_list_json({"Shop_A", "_recipes"}), R"(["Shop_A","_recipes"])"},
        {"no names", text_list_json({}), "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.json, c.expected);
    }
}

TEST(ReplyEnvelope, WrapsTheValueOrTheRejectionText)
{
    struct Case {
        const char* what;
        CallReply reply;
        std::string_view envelope;
    };
    // A value is JSON already and goes in unchanged, while a rejection is plain text that gets
    // quoted and escaped. The two bad bytes FF and C0 each get a replacement character of their
    // own, and 7F passes unescaped. The row with NUL gives its length of 3, since a bare literal
    // would end after the a.
    const Case cases[] = {
        {"value", R"({"a":[1,null]})", R"({"ok":{"a":[1,null]}})"},
        {"null", "null", R"({"ok":null})"},
        {"text", R"("中文")", R"({"ok":"中文"})"},
        {"rejection", std::unexpected("accountKey 不能为空"), R"({"error":"accountKey 不能为空"})"},
        {"empty rejection", std::unexpected(""), R"({"error":""})"},
        {"rejection needing escapes", std::unexpected("say \"hi\"\\\n\x01\x7f"),
         "{\"error\":\"say \\\"hi\\\"\\\\\\n\\u0001\x7f\"}"},
        {"rejection not UTF-8", std::unexpected("Command bad\xff\xc0 not found"),
         "{\"error\":\"Command bad\xEF\xBF\xBD\xEF\xBF\xBD not found\"}"},
        {"rejection with NUL", std::unexpected(std::string("a\0b", 3)), R"({"error":"a\u0000b"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reply_envelope(c.reply), c.envelope);
    }
}

} // namespace
} // namespace tavrelle
