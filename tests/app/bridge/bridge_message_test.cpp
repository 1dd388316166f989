/*
 * Drives answer_bridge_message with a name, a payload kind and a body, and compares the JSON text
 * it answers with: `{"ok":...}` around the handler's result or `{"error":"..."}` around a message.
 * The payload is decoded first, then the name is checked against the shell commands, and only then
 * does the handler run. A handler may settle at once or return a Deferred whose callback settles
 * the call later; either way the tests expect one answer per call and no escaping exception. Fake
 * handlers record what reached them in the fixture's `seen`.
 */
#include "app/bridge/bridge_message.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/bridge/bridge_script.hpp"
#include "app/names/names.hpp"
#include "tests/app/bridge/answer_now.hpp"
#include "tests/app/calls/fake_handlers.hpp"

namespace tavrelle {
namespace {

class BridgeMessageTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each TEST_F, so this starts empty in each test; within
    // one test it keeps growing until cleared.
    std::vector<testing::SeenCall> seen;
};

TEST_F(BridgeMessageTest, JsonPayloadReachesTheHandlerParsedAndTheReplyIsWrapped)
{
    struct Case {
        std::string_view body;
        std::string_view handler_sees;
    };
    // The handler sees the value, not the spelling: spaces around tokens are gone after parsing.
    // The last row is 2^64 - 1, which must stay an integer, since a double could not hold all its
    // digits.
    constexpr std::array<Case, 6> cases{{
        {R"({"thresholdSeconds":60})", R"({"thresholdSeconds":60})"},
        {"null", "null"},
        {R"("/videos/clip.mp4")", R"("/videos/clip.mp4")"},
        {R"([1,"二",{"三":3.5}])", R"([1,"二",{"三":3.5}])"},
        {" { \"a\" : [ ] } ", R"({"a":[]})"},
        {"18446744073709551615", "18446744073709551615"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.body);
        seen.clear();
        const std::string reply =
            testing::answer_now({"check_system_idle", "json", std::string(row.body)},
                                testing::succeed_with_payload(seen));
        // The handler's success text is already JSON and is spliced in as it is, not quoted again:
        // `null` gives `{"ok":null}`.
        EXPECT_EQ(reply, R"({"ok":)" + std::string(row.handler_sees) + "}");
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0].name, "check_system_idle");
        EXPECT_FALSE(seen[0].raw);
        EXPECT_EQ(seen[0].json, row.handler_sees);
    }
}

TEST_F(BridgeMessageTest, BytePayloadReachesTheHandlerAsARawBody)
{
    // `AP+A` stands for the 6-bit values 0, 15, 62, 0, which regroup into the bytes 00 FF 80. They
    // include a NUL and bytes that are not UTF-8, so a body treated as text would not survive.
    const std::string reply = testing::answer_now({"check_system_idle", "bytes", "AP+A"},
                                                  testing::succeed_with_payload(seen));
    EXPECT_EQ(reply, R"({"ok":"raw"})");
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_TRUE(seen[0].raw);
    EXPECT_EQ(seen[0].bytes,
              (std::vector<std::byte>{std::byte{0x00}, std::byte{0xFF}, std::byte{0x80}}));
}

TEST_F(BridgeMessageTest, RejectionsCarryTheTextAsAJsonString)
{
    struct Case {
        BridgeMessage message;
        CommandHandler handler;
        std::string_view reply;
    };
    // The shell command is paired with a handler that would succeed, so its error can only come
    // from the refusal ahead of the handler. Quotes and line breaks in a name come back escaped,
    // and the lone byte FF comes back as U+FFFD (EF BF BD).
    const std::array<Case, 5> cases{{
        {{"save_cached_recipe", "json", "{}"},
         testing::fail_with_name(seen),
         R"({"error":"failed: save_cached_recipe"})"},
        {{"nope", "json", "{}"},
         testing::know_nothing(seen),
         R"({"error":"Command nope not found"})"},
        {{"plugin:window|close", "json", "{}"},
         testing::succeed_with_payload(seen),
         R"({"error":"Command plugin:window|close not allowed by ACL"})"},
        {{"say \"hi\"\n", "json", "{}"},
         testing::know_nothing(seen),
         R"({"error":"Command say \"hi\"\n not found"})"},
        // A name is the page's own text; bytes that are not UTF-8 must not break the reply.
        {{"bad\xff", "json", "{}"},
         testing::know_nothing(seen),
         "{\"error\":\"Command bad\xEF\xBF\xBD not found\"}"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.name);
        EXPECT_EQ(testing::answer_now(row.message, row.handler), row.reply);
    }
}

TEST_F(BridgeMessageTest, MessagesThePageScriptNeverBuildsReachNoCommand)
{
    struct Case {
        BridgeMessage message;
        std::string_view reply;
    };
    const std::array<Case, 11> cases{{
        {{"check_system_idle", "json", "{"}, R"({"error":"the payload is not valid JSON"})"},
        // The reader alone would stop at the NUL and take what came before it.
        {{"check_system_idle", "json", std::string("{}\0{", 3)},
         R"({"error":"the payload is not valid JSON"})"},
        {{"check_system_idle", "json", std::string("123\0", 4)},
         R"({"error":"the payload is not valid JSON"})"},
        // Numbers the reader cannot hold are refused, never thrown out of the handler.
        {{"check_system_idle", "json", R"({"reportedIdleSeconds":1e400})"},
         R"({"error":"the payload is not valid JSON"})"},
        {{"check_system_idle", "json", "[-1e400]"}, R"({"error":"the payload is not valid JSON"})"},
        {{"plugin:window|close", "json", "123e100000"},
         R"({"error":"the payload is not valid JSON"})"},
        {{"check_system_idle", "json", ""}, R"({"error":"the payload is not valid JSON"})"},
        {{"check_system_idle", "json", R"("\ud800")"},
         R"({"error":"the payload is not valid JSON"})"},
        {{"check_system_idle", "bytes", "A"},
         R"({"error":"the byte payload is not readable: base64 text length is not a multiple of four"})"},
        {{"check_system_idle", "", ""},
         R"({"error":"the call carries a payload of unknown kind \"\""})"},
        {{"check_system_idle", "JSON", "{}"},
         R"({"error":"the call carries a payload of unknown kind \"JSON\""})"},
    }};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.kind + " " + row.message.body);
        EXPECT_EQ(testing::answer_now(row.message, testing::succeed_with_payload(seen)), row.reply);
    }
    // `seen` is not cleared between rows, so this one check covers them all.
    EXPECT_TRUE(seen.empty());
}

TEST_F(BridgeMessageTest, AHandlerThatThrowsOrIsMissingIsARejectionNotAnEscapedException)
{
    struct Case {
        std::string_view what;
        CommandHandler handler;
        std::string_view reply;
    };
    // Only running out of memory has a text of its own. Other throws share one general text, so
    // `disk on fire` does not reach the page, and `throw 42` shows that values outside
    // std::exception are caught too.
    const std::vector<Case> cases{
        {"out of memory", [](std::string_view, Payload) -> Outcome { throw std::bad_alloc(); },
         R"({"error":"命令未能完成：内存不足"})"},
        {"any other exception",
         [](std::string_view, Payload) -> Outcome { throw std::runtime_error("disk on fire"); },
         R"({"error":"命令未能完成：本机出错"})"},
        {"not an exception class", [](std::string_view, Payload) -> Outcome { throw 42; },
         R"({"error":"命令未能完成：本机出错"})"},
        {"no handler at all", CommandHandler{}, R"({"error":"命令未能完成：本机出错"})"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::string reply;
        EXPECT_NO_THROW(reply =
                            testing::answer_now({"save_cached_recipe", "json", "{}"}, row.handler));
        EXPECT_EQ(reply, row.reply);
        // Parsing the reply also proves that it is well-formed JSON.
        EXPECT_EQ(nlohmann::json::parse(reply).at("error").get<std::string>().empty(), false);
    }
}

// Commands that answer when the test says so, as one waiting on the keyring does; any other name
// is answered at once.
struct HeldCommands {
    // Callbacks of the calls still open, in the order they were started.
    std::vector<std::function<void(Settled)>> waiting;

    CommandHandler handler()
    {
        // The lambda keeps a pointer to this object, so the object must outlive the handlers made
        // from it and their Deferred starts.
        return [this](std::string_view name, Payload) -> Outcome {
            if (name != "load_remembered_connection") {
                return Success{R"("at once")"};
            }
            // Starting the command only stores the callback; the call stays open until a test
            // invokes or drops it.
            return Deferred{[this](std::function<void(Settled)> answer) {
                waiting.push_back(std::move(answer));
            }};
        };
    }
};

TEST_F(BridgeMessageTest, ACommandThatAnswersLaterIsAnsweredThenWithOtherCallsAnsweredMeanwhile)
{
    HeldCommands held;
    std::vector<std::string> answers;
    const BridgeAnswer note = [&answers](std::string reply) {
        answers.push_back(std::move(reply));
    };
    answer_bridge_message({"load_remembered_connection", "json", "null"}, held.handler(), note);
    EXPECT_TRUE(answers.empty());
    ASSERT_EQ(held.waiting.size(), 1U);

    // The second call is answered while the first is still open, so replies come in the order of
    // settling, not of calling.
    answer_bridge_message({"get_start_at_login", "json", "null"}, held.handler(), note);
    EXPECT_EQ(answers, std::vector<std::string>{R"({"ok":"at once"})"});

    held.waiting[0](Success{R"({"token":"t0k"})"});
    EXPECT_EQ(answers,
              (std::vector<std::string>{R"({"ok":"at once"})", R"({"ok":{"token":"t0k"}})"}));
    // The callback has been used already, so neither calling it again nor destroying it may add a
    // reply. Destroying an unused one does produce a reply, as the next test shows.
    held.waiting[0](Failure{"a second answer"});
    held.waiting.clear();
    EXPECT_EQ(answers.size(), 2U) << "a call is answered once";
}

TEST_F(BridgeMessageTest, ACallWhoseCommandCannotAnswerLaterIsStillAnsweredOnce)
{
    struct Case {
        std::string_view what;
        std::function<void(std::function<void(Settled)> answer)> start;
        std::string_view reply;
    };
    std::function<void(Settled)> kept;
    // Each start ends without a success: it fails, destroys its callback unused, throws, or does
    // not exist. A callback that is dropped unused must still settle the call, or the page would
    // wait forever.
    const std::vector<Case> cases{
        {"answers with a failure", [](auto answer) { answer(Failure{"密钥环已锁定"}); },
         R"({"error":"密钥环已锁定"})"},
        {"drops its answer at once", [](auto) {}, R"({"error":"命令未能完成：本机出错"})"},
        {"cannot start for memory", [](auto) { throw std::bad_alloc(); },
         R"({"error":"命令未能完成：内存不足"})"},
        {"cannot start", [](auto) { throw std::runtime_error("no keyring"); },
         R"({"error":"命令未能完成：本机出错"})"},
        {"no start at all", nullptr, R"({"error":"命令未能完成：本机出错"})"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> answers;
        // Both lambdas refer to locals of this iteration, which works because each of these calls
        // settles before answer_bridge_message returns.
        EXPECT_NO_THROW(answer_bridge_message(
            {"forget_connection", "json", "null"},
            [&row](std::string_view, Payload) -> Outcome { return Deferred{row.start}; },
            [&answers](std::string reply) { answers.push_back(std::move(reply)); }));
        EXPECT_EQ(answers, std::vector<std::string>{std::string(row.reply)});
    }

    // Dropped later, when its service goes away: settled then, not before.
    std::vector<std::string> answers;
    answer_bridge_message(
        {"forget_connection", "json", "null"},
        [&kept](std::string_view, Payload) -> Outcome {
            // Storing the callback outside the start keeps the call open after the start has
            // returned.
            return Deferred{[&kept](std::function<void(Settled)> answer) { kept = answer; }};
        },
        [&answers](std::string reply) { answers.push_back(std::move(reply)); });
    EXPECT_TRUE(answers.empty());
    // Clearing `kept` destroys the last copy of the callback, and that alone triggers the error
    // reply.
    kept = nullptr;
    EXPECT_EQ(answers, std::vector<std::string>{R"({"error":"命令未能完成：本机出错"})"});
}

TEST(BridgeScript, PostsOnTheChannelTheShellListensOn)
{
    // The closing semicolon is part of the search, so a longer channel name that merely begins the
    // same way does not match.
    const std::string expected =
        "window.webkit.messageHandlers." + std::string(bridge_channel) + ";";
    EXPECT_NE(bridge_script().find(expected), std::string_view::npos);
    EXPECT_NE(bridge_script().find("'__TAVRELLE_BRIDGE__'"), std::string_view::npos);
}

} // namespace
} // namespace tavrelle
