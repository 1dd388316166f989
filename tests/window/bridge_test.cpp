// The transport between the page and the command handler, seen from the page: what a call
// carries, how it settles, and in which order calls are handled.
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/window/harness.hpp"

namespace tavrelle::testing {
namespace {

// Answers "echo" with what it received, "fail" with an error text, and nothing else; notes the
// name of every call it sees.
struct EchoHandler {
    // Each call adds its name before the name is examined, so calls that end in an error or find
    // no command are listed too, in the order they were handled.
    std::vector<std::string> names;

    Outcome answer(std::string_view name, Payload payload)
    {
        names.emplace_back(name);
        if (name == "fail") {
            return Failure{"保存失败: No space left on device (os error 28)"};
        }
        if (name != "echo") {
            return NotHandled{};
        }
        // The answer is an object with one key, "json" or "bytes", so a test sees both the value
        // and the form in which it arrived.
        nlohmann::json seen;
        if (auto* json = std::get_if<nlohmann::json>(&payload)) {
            seen["json"] = std::move(*json);
        } else {
            // The array is created before the loop, so an empty body is answered as an empty list
            // and not as null.
            auto& bytes = seen["bytes"] = nlohmann::json::array();
            for (const std::byte byte : std::get<RawBody>(payload).bytes) {
                // The conversion goes through an unsigned value: the byte 0xff becomes 255, not
                // -1.
                bytes.push_back(std::to_integer<int>(byte));
            }
        }
        return Success{seen.dump()};
    }
};

class BridgeTest : public WindowTest {
protected:
    // The handler is placed in the options before the base's suite set-up runs, so that set-up
    // already finds it there.
    static void SetUpTestSuite()
    {
        // The window outlives the tests, so its handler hands each call to the fake of the test
        // that runs; a call arriving between tests finds no command. The page's own calls to
        // the desktop at load are answered as in the application, out of the fakes' sight.
        options().handler = with_desktop_commands(
            desktop_services(), [](std::string_view name, Payload payload) -> Outcome {
                if (running_ == nullptr) {
                    return NotHandled{};
                }
                return running_->answer(name, std::move(payload));
            });
        WindowTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        // GoogleTest builds a fixture for each test, so this points at an empty list of names
        // every time. TearDown clears the pointer while the fixture still exists, which keeps a
        // late call from reaching a destroyed fake.
        running_ = &echo;
    }
    void TearDown() override { running_ = nullptr; }

    EchoHandler echo;

private:
    // Static because the handler is installed once for the suite and captures nothing; this
    // pointer is its only way to the current fixture. Null means that no test is running.
    static inline EchoHandler* running_ = nullptr;
};

TEST_F(BridgeTest, JsonPayloadsArriveAsThePageSerialisesThem)
{
    struct Case {
        // JavaScript source for the argument, not JSON: a row can hold a function, a date or
        // nothing.
        std::string_view payload;
        std::string_view arrives;
    };
    // JSON.stringify gives no text for undefined or a function, and those rows expect null. NaN it
    // writes as null itself, and a member that is undefined it drops, so the object with two
    // members arrives with one.
    const std::vector<Case> cases{
        {R"({ accountKey: '账号-1', n: 1.5, list: [true, null, 'x'] })",
         R"({"accountKey":"账号-1","list":[true,null,"x"],"n":1.5})"},
        {R"('/videos/clip.mp4')", R"("/videos/clip.mp4")"},
        {"42", "42"},
        {"null", "null"},
        {"undefined", "null"},
        {"", "null"}, // no payload at all
        {"() => 1", "null"},
        {"{ skipped: undefined, kept: 0 }", R"({"kept":0})"},
        {"new Date(0)", R"("1970-01-01T00:00:00.000Z")"},
        {"{ toJSON: () => 'custom' }", R"("custom")"},
        {"Number.NaN", "null"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.payload);
        // Both sides are compared as parsed values, so the order of keys does not matter. The
        // parentheses around the expected value keep the commas inside its braces from splitting
        // the macro's arguments.
        EXPECT_EQ(settle("echo", row.payload),
                  (nlohmann::json{{"resolved", {{"json", nlohmann::json::parse(row.arrives)}}}}));
    }
}

TEST_F(BridgeTest, BufferAndViewPayloadsArriveAsTheirBytes)
{
    struct Case {
        std::string_view payload;
        std::vector<int> bytes;
    };
    // A view must send its own window and not the whole buffer: subarray(1, 4) of five bytes gives
    // the three at indices 1 to 3. Wider elements arrive in little-endian memory order: -1 as an
    // Int16 is 255, 255, and 1 as a Float32 is 0x3F800000, hence 0, 0, 128, 63.
    const std::vector<Case> cases{
        {"new Uint8Array([0, 255, 128])", {0, 255, 128}},
        {"new Uint8Array([0, 255, 128]).buffer", {0, 255, 128}},
        {"new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)", {1, 2, 3}},
        {"new DataView(new Uint8Array([9, 4, 5, 9]).buffer, 1, 2)", {4, 5}},
        {"new Int16Array([1, -1])", {1, 0, 255, 255}},
        {"new Float32Array([1])", {0, 0, 128, 63}},
        {"new Uint8Array(0)", {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.payload);
        EXPECT_EQ(settle("echo", row.payload),
                  (nlohmann::json{{"resolved", {{"bytes", row.bytes}}}}));
    }
}

TEST_F(BridgeTest, LargeByteBodiesArriveWhole)
{
    // The length is 3 * 1048576 + 1 = 3145729, an odd size just over three MiB. The pattern (i *
    // 7) & 255 runs through all 256 byte values before it repeats, so lost or shifted bytes show
    // up in the comparison, which is made in the page.
    const auto result = window().eval_json(R"(
        const body = new Uint8Array(3 * 1024 * 1024 + 1);
        for (let i = 0; i < body.length; ++i) body[i] = (i * 7) & 255;
        const echoed = (await window.__TAVRELLE_BRIDGE__.invoke('echo', body)).bytes;
        return [echoed.length, echoed.every((value, i) => value === body[i])];)");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, nlohmann::json::parse("[3145729, true]"));
}

TEST_F(BridgeTest, ErrorsRejectWithTheTextItself)
{
    struct Case {
        std::string_view name;
        std::string_view rejected;
    };
    // The first text comes from the fake, the second stands for a name the fake does not handle,
    // and the plugin names are turned away before the handler is asked.
    const std::vector<Case> cases{
        {"fail", "保存失败: No space left on device (os error 28)"},
        {"check_system_idle", "Command check_system_idle not found"},
        {"plugin:window|close", "Command plugin:window|close not allowed by ACL"},
        {"plugin:app|version", "Command plugin:app|version not allowed by ACL"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The type is compared as well, so an Error object carrying the same words would not pass
        // for the plain string.
        EXPECT_EQ(settle(row.name, "{}"),
                  (nlohmann::json{{"rejected", row.rejected}, {"type", "string"}}));
    }
    // The shell's own commands never reach the handler.
    EXPECT_EQ(echo.names, (std::vector<std::string>{"fail", "check_system_idle"}));
}

TEST_F(BridgeTest, PayloadsJsonCannotExpressRejectWithoutReachingNativeCode)
{
    // JSON.stringify throws on each of these: a cycle, a BigInt, nesting a million levels deep
    // that exhausts the stack, and a toJSON that throws.
    const std::vector<std::string_view> payloads{
        "(() => { const cyclic = {}; cyclic.self = cyclic; return cyclic; })()",
        "{ big: 10n }",
        "(() => { let deep = []; for (let i = 0; i < 1e6; ++i) deep = [deep]; return deep; })()",
        "{ toJSON() { throw new Error('no JSON for you'); } }",
    };
    for (const auto payload : payloads) {
        SCOPED_TRACE(payload);
        const nlohmann::json result = settle("echo", payload);
        ASSERT_TRUE(result.contains("rejected")) << result;
        EXPECT_EQ(result.at("type"), "string");
        // Only the prefix is compared, so the wording that follows it is left open.
        EXPECT_TRUE(result.at("rejected")
                        .get<std::string>()
                        .starts_with("payload cannot be serialised as JSON: "))
            << result;
    }
    EXPECT_TRUE(echo.names.empty());
}

TEST_F(BridgeTest, CallsAreHandledOneAtATimeInOrderOfDelivery)
{
    // All forty calls are sent before any is awaited. Those with i % 5 === 4, that is 4, 9 and so
    // on up to 39, fail, and their rejection is turned into a value so that Promise.all does not
    // stop at the first one.
    const auto result = window().eval_json(R"(
        const calls = [];
        for (let i = 0; i < 40; ++i) {
          calls.push(window.__TAVRELLE_BRIDGE__.invoke(i % 5 === 4 ? 'fail' : 'echo', i)
                       .then((value) => value.json, () => 'failed ' + i));
        }
        return await Promise.all(calls);)");
    ASSERT_TRUE(result.has_value()) << result.error();
    std::vector<std::string> expected_names;
    nlohmann::json expected_values = nlohmann::json::array();
    for (int i = 0; i < 40; ++i) {
        const bool fails = i % 5 == 4;
        expected_names.emplace_back(fails ? "fail" : "echo");
        expected_values.push_back(fails ? nlohmann::json("failed " + std::to_string(i))
                                        : nlohmann::json(i));
    }
    // Promise.all keeps the order of its input however the calls settle, so this shows that each
    // answer reached its own call. The order of handling is shown only by the names the fake
    // noted.
    EXPECT_EQ(*result, expected_values);
    EXPECT_EQ(echo.names, expected_names);
}

TEST_F(BridgeTest, BridgeIsFixedAndOnlyInTheTopFrame)
{
    // An assignment to a read-only property throws in strict mode and is ignored otherwise; the
    // catch blocks accept both, and the comparison at the end decides. The frame loads the
    // application's own page, so its window can be inspected, and the load listener is added
    // before the frame enters the document.
    const auto result = window().eval_json(R"(
        const original = window.__TAVRELLE_BRIDGE__;
        try { window.__TAVRELLE_BRIDGE__ = null; } catch {}
        try { window.__TAVRELLE_BRIDGE__.invoke = null; } catch {}
        const frame = document.createElement('iframe');
        const loaded = new Promise((done) => frame.addEventListener('load', done));
        frame.src = 'tavrelle://app/index.html';
        document.body.append(frame);
        await loaded;
        const inFrame = '__TAVRELLE_BRIDGE__' in frame.contentWindow;
        frame.remove();
        return ['__TAVRELLE_BRIDGE__' in window, window.__TAVRELLE_BRIDGE__ === original,
                typeof window.__TAVRELLE_BRIDGE__.invoke, inFrame];)");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, nlohmann::json::parse(R"([true, true, "function", false])"));
}

TEST_F(BridgeTest, AMessageNotFromTheBridgeScriptIsRejectedPlainly)
{
    // Posts to the native channel directly. The plain string has no kind, so the error quotes an
    // empty one; the second message names a known kind but its body is broken JSON.
    const auto result = window().eval_json(R"(
        const channel = window.webkit.messageHandlers.tavrelle;
        return [await channel.postMessage('just text'),
                await channel.postMessage({ name: 'echo', kind: 'json', body: '{' })];)");
    ASSERT_TRUE(result.has_value()) << result.error();
    // Both promises resolve, with JSON text that holds the error. That text is itself a string
    // inside JSON here, hence the doubled escaping.
    EXPECT_EQ(*result,
              nlohmann::json::parse(
                  R"([ "{\"error\":\"the call carries a payload of unknown kind \\\"\\\"\"}",
                       "{\"error\":\"the payload is not valid JSON\"}" ])"));
    EXPECT_TRUE(echo.names.empty());
}

} // namespace
} // namespace tavrelle::testing
