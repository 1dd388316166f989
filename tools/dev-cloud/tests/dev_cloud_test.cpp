/*
 * Tests the development cloud service from the outside, as a running process. The fixture's
 * start() launches it on a free port, and the tests then send requests over loopback with httplib,
 * or with RawClient where a request must be cut short, held back or trickled. Signatures are
 * checked against an HMAC computed here with OpenSSL, so a mistake in the service's own helper
 * cannot hide itself. The two DevCloudCrypto tests need no process and call the helpers directly.
 * Processes are locals of the test bodies and end before the fixture's scratch directory goes.
 */
#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <netinet/in.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/unique_fd.hpp"
#include "cloud_process.hpp"
#include "crypto.hpp"
#include "tests/support/temp_dir.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;

// The bundle and misbehaviour tests loop over these names; "tiktok" stands outside the list and
// serves as the unknown platform.
constexpr std::array<const char*, 4> kPlatforms{"douyin", "xiaohongshu", "channels", "bilibili"};
constexpr const char* kLatest = "/api/local-assistant/recipes/latest";
constexpr const char* kHeal = "/api/local-assistant/recipes/heal";
// start() passes this key unless a test sets its own, so it is also the key most signature checks
// use.
constexpr const char* kKey = "dev-signing-key-for-tests";

// Recomputes a bundle's signature the way a verifier would: HMAC-SHA256 over the recipe's
// compact JSON with sorted keys, straight from OpenSSL.
std::string expected_signature(const json& recipe, const std::string& key)
{
    // nlohmann::json keeps object keys sorted and dump() without an indent adds no spaces, so
    // {"b":1, "a":2} becomes {"a":2,"b":1}. The order of keys in the reply therefore does not
    // affect the result.
    const std::string canonical = recipe.dump();
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int size = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), mac.data(),
         &size);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The high half of the byte comes first: 0xf7 gives 'f', then '7'.
        hex += kDigits[mac[i] >> 4];
        hex += kDigits[mac[i] & 0x0f];
    }
    return hex;
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A loopback client that writes raw HTTP, to behave as a well-mannered client would not: send
// headers and hold back the body, trickle, or say nothing at all.
class RawClient {
public:
    // A failed socket or connect does not throw; it leaves connected() false, which the tests
    // assert before they send anything.
    explicit RawClient(int port)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_.get() >= 0 &&
            ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    bool connected() const { return connected_; }

    // Sends all of `text`; false once the connection refuses more.
    bool send_text(std::string_view text)
    {
        while (!text.empty()) {
            // The server may close while we are still sending. MSG_NOSIGNAL turns that into an
            // error return, where SIGPIPE would end the whole test program. A send may also take
            // only part of the text, hence the loop over what remains.
            const ssize_t sent = ::send(fd_.get(), text.data(), text.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            text.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Sends up to `bytes` bytes of filler, stopping at the first refusal; how many went.
    std::size_t send_filler(std::size_t bytes)
    {
        // Filler goes out in chunks of 1 MiB, so a request for 100 MiB takes 100 of them. A chunk
        // that is refused partway is not counted.
        const std::string chunk(1 << 20, 'a');
        std::size_t sent = 0;
        while (sent < bytes && send_text(chunk)) {
            sent += chunk.size();
        }
        return sent;
    }

    // Reads until the end of the first line, the end of the connection, or `limit`.
    std::string first_line(milliseconds limit)
    {
        std::string line;
        const auto deadline = Clock::now() + limit;
        // One deadline covers the whole line, however slowly its bytes arrive. Reading single
        // bytes leaves what follows in the socket for closed_within(). The line break stays in the
        // result, so expected status lines must end with it too.
        while (!line.ends_with("\r\n") && wait_readable(deadline)) {
            char c = 0;
            if (::recv(fd_.get(), &c, 1, 0) != 1) {
                break;
            }
            line += c;
        }
        return line;
    }

    // Whether the server ends the connection within `limit`, reading and dropping what it sends.
    bool closed_within(milliseconds limit)
    {
        const auto deadline = Clock::now() + limit;
        char buffer[512];
        while (wait_readable(deadline)) {
            // Zero is an orderly close and a negative result an error such as a reset, which a
            // server can cause by closing with unread data. Both count as the end of the
            // connection.
            if (::recv(fd_.get(), buffer, sizeof buffer, 0) <= 0) {
                return true;
            }
        }
        return false;
    }

private:
    bool wait_readable(Clock::time_point deadline)
    {
        // The time left is worked out anew on each call, so repeated reads share one deadline. It
        // must be checked before poll(), for which a negative timeout means waiting without end;
        // less than a millisecond left rounds down to zero and counts as expired.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        pollfd watch{fd_.get(), POLLIN, 0};
        return left.count() > 0 && ::poll(&watch, 1, static_cast<int>(left.count())) > 0;
    }

    UniqueFd fd_;
    bool connected_ = false;
};

// Builds the request line and headers but no body, so a test decides whether one follows. Each
// header passed in must bring its own line break, as only the blank line that closes the head is
// added here.
std::string heal_head(std::string_view headers)
{
    return std::string("POST ") + kHeal + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
        std::string(headers) + "\r\n";
}

// GoogleTest makes a new fixture object for each test, so files written to `scratch` by one test
// are not seen by the next.
class DevCloudTest : public ::testing::Test {
protected:
    std::unique_ptr<CloudProcess> start(std::vector<std::string> args,
                                        std::map<std::string, std::string> env = {})
    {
        // Only a missing name is filled in. A test that passes the variable itself, whatever its
        // value, keeps control of the key.
        if (!env.contains("TAVRELLE_DEV_CLOUD_SIGNING_KEY")) {
            env["TAVRELLE_DEV_CLOUD_SIGNING_KEY"] = kKey;
        }
        // Port 0 lets the system pick a free port, so tests do not collide with each other or with
        // a running service. The port chosen is read back from the first output line.
        args.insert(args.begin(), {"--port", "0"});
        auto cloud = std::make_unique<CloudProcess>(std::move(args), env, scratch.path());
        // An ASSERT macro returns without a value and would not compile in this function, so a
        // failed start is reported here and the test goes on with port 0.
        EXPECT_GT(cloud->port(), 0)
            << "first line: " << cloud->first_line() << "\nstderr: " << cloud->error_output();
        return cloud;
    }

    // Each call uses a client of its own, hence a new connection. The result is empty when no
    // reply came, so callers check it before they read the status.
    static httplib::Result get(const CloudProcess& cloud, const std::string& target,
                               const httplib::Headers& headers = {})
    {
        httplib::Client client("127.0.0.1", cloud.port());
        return client.Get(target.c_str(), headers);
    }

    // With exceptions switched off, a body that is not JSON gives a discarded value, which the
    // --not-json case looks for. The result must hold a reply, as it is dereferenced unchecked.
    static json body_of(const httplib::Result& result)
    {
        return json::parse(result->body, nullptr, false);
    }

    // Processes started by one test share a single stderr file in here, and each start empties it,
    // so error_output() has to be read before the next one starts.
    TempDir scratch{"tavrelle-dev-cloud"};
};

// A fixed answer ties the service's helper to something other than the OpenSSL call in
// expected_signature().
TEST(DevCloudCrypto, HmacMatchesAKnownAnswer)
{
    EXPECT_EQ(dev_cloud::hmac_sha256_hex("key", "The quick brown fox jumps over the lazy dog"),
              "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
}

TEST(DevCloudCrypto, SecretsCompareWhole)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // The pairs that differ only in length matter most: "Bearer to" is a prefix of "Bearer tok",
    // and a comparison that stopped at the shorter text would take them for equal.
    for (const Case& c :
         {Case{"Bearer tok", "Bearer tok", true}, Case{"Bearer tok", "Bearer to", false},
          Case{"Bearer tok", "Bearer tok ", false}, Case{"", "", true}, Case{"a", "b", false}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(dev_cloud::same_secret(c.a, c.b), c.same);
    }
}

TEST_F(DevCloudTest, ServesASignedBundleForEachPlatform)
{
    const auto cloud = start({});
    for (const char* platform : kPlatforms) {
        SCOPED_TRACE(platform);
        const auto result = get(*cloud, std::string(kLatest) + "?platform=" + platform);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        const json reply = body_of(result);
        EXPECT_EQ(reply["ok"], true);
        EXPECT_EQ(reply["upToDate"], false);
        const json& bundle = reply["bundle"];
        EXPECT_EQ(bundle["algorithm"], "hmac-sha256");
        EXPECT_EQ(bundle["recipe"]["version"], "1.0.0");
        EXPECT_EQ(bundle["recipe"]["platform"], platform);
        EXPECT_TRUE(bundle["recipe"]["steps"].is_array());
        // The signature is recomputed from the recipe as it arrived, so any difference between
        // what was signed and what was sent shows up here. The fields beside the recipe are not
        // covered by it.
        EXPECT_EQ(bundle["signature"], expected_signature(bundle["recipe"], kKey));
    }
}

TEST_F(DevCloudTest, SigningKeyComesFromTheFileBeforeTheEnvironment)
{
    const auto key_file = scratch.path() / "signing.key";
    // The temporary stream closes at the end of this statement, so the key is on disk before the
    // service starts. The line break is written on purpose: the expected key has none, so the
    // service must leave it out.
    std::ofstream(key_file) << "key-from-file\n";
    struct Case {
        const char* name;
        bool use_file;
        const char* env_key;
        const char* expected_key;
    };
    for (const Case& c : {Case{"environment only", false, "key-from-env", "key-from-env"},
                          Case{"file only", true, "", "key-from-file"},
                          Case{"file and environment", true, "key-from-env", "key-from-file"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args;
        if (c.use_file) {
            args = {"--signing-key-file", key_file.string()};
        }
        // The variable is passed in each case, so start() does not put kKey in its place and the
        // signature shows which source was used.
        const auto cloud = start(args, {{"TAVRELLE_DEV_CLOUD_SIGNING_KEY", c.env_key}});
        const json bundle =
            body_of(get(*cloud, std::string(kLatest) + "?platform=channels"))["bundle"];
        EXPECT_EQ(bundle["signature"], expected_signature(bundle["recipe"], c.expected_key));
        EXPECT_EQ(cloud->error_output().find("random key"), std::string::npos);
    }
}

TEST_F(DevCloudTest, WithoutAKeyItSignsWithARandomKeyAndSaysSo)
{
    const auto cloud = start({}, {{"TAVRELLE_DEV_CLOUD_SIGNING_KEY", ""}});
    const json bundle = body_of(get(*cloud, std::string(kLatest) + "?platform=douyin"))["bundle"];
    // SHA-256 gives 32 bytes, which are 64 hex digits.
    EXPECT_EQ(bundle["signature"].get<std::string>().size(), 64u);
    EXPECT_NE(bundle["signature"], expected_signature(bundle["recipe"], ""));
    EXPECT_NE(cloud->error_output().find("signing with a random key for this run"),
              std::string::npos);
}

TEST_F(DevCloudTest, AnswersUpToDateOnlyForTheLatestVersion)
{
    const auto cloud = start({});
    struct Case {
        const char* query;
        int status;
        const char* body; // exact body, or nullptr when a bundle is expected
    };
    // Version 1.0.0 is the one served, so naming it gives the short reply without a bundle, while
    // 0.9.0 gets the full one. The exact bodies have their keys in sorted order, "error" before
    // "ok".
    for (const Case& c :
         {Case{"?platform=douyin&currentVersion=1.0.0", 200, R"({"ok":true,"upToDate":true})"},
          Case{"?platform=douyin&currentVersion=0.9.0", 200, nullptr},
          Case{"?platform=douyin&currentVersion=", 200, nullptr},
          Case{"?platform=tiktok", 404, R"({"error":"unknown platform: tiktok","ok":false})"},
          Case{"?currentVersion=1.0.0", 400, R"({"error":"platform is required","ok":false})"}}) {
        SCOPED_TRACE(c.query);
        const auto result = get(*cloud, std::string(kLatest) + c.query);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.body != nullptr) {
            EXPECT_EQ(result->body, c.body);
        } else {
            EXPECT_TRUE(body_of(result)["bundle"].is_object());
        }
    }
    const auto unknown = get(*cloud, "/api/elsewhere");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(body_of(unknown)["ok"], false);
}

TEST_F(DevCloudTest, RequiresTheBearerTokenWhenOneIsSet)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
    };
    for (const Case& setup : {Case{"--token", {"--token", "s3cret"}, {}},
                              Case{"environment", {}, {{"TAVRELLE_DEV_CLOUD_TOKEN", "s3cret"}}}}) {
        SCOPED_TRACE(setup.name);
        const auto cloud = start(setup.args, setup.env);
        struct Attempt {
            const char* authorization; // nullptr: no header
            int status;
        };
        // The header must match as a whole: the token without its scheme, the scheme in lower case
        // and the token with one more character are all refused.
        for (const Attempt& a : {Attempt{nullptr, 401}, Attempt{"Bearer wrong", 401},
                                 Attempt{"s3cret", 401}, Attempt{"bearer s3cret", 401},
                                 Attempt{"Bearer s3cret2", 401}, Attempt{"Bearer s3cret", 200}}) {
            SCOPED_TRACE(a.authorization == nullptr ? "no header" : a.authorization);
            httplib::Headers headers;
            if (a.authorization != nullptr) {
                headers.emplace("Authorization", a.authorization);
            }
            const auto result = get(*cloud, std::string(kLatest) + "?platform=bilibili", headers);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, a.status);
            EXPECT_EQ(body_of(result)["ok"], a.status == 200);
        }
        // Checked after the attempts, so it covers what was printed while requests with the right
        // and the wrong token were handled, not just the startup output.
        EXPECT_EQ(cloud->error_output().find("s3cret"), std::string::npos);
        EXPECT_EQ(cloud->first_line().find("s3cret"), std::string::npos);
    }
}

TEST_F(DevCloudTest, WithoutATokenEveryRequestIsServed)
{
    const auto cloud = start({});
    // The first round sends no header at all; the second shows that a token nobody asked for is
    // ignored rather than refused.
    for (const char* authorization : {"", "Bearer anything"}) {
        SCOPED_TRACE(authorization);
        httplib::Headers headers;
        if (*authorization != '\0') {
            headers.emplace("Authorization", authorization);
        }
        const auto result = get(*cloud, std::string(kLatest) + "?platform=douyin", headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
}

TEST_F(DevCloudTest, SharesRepliesOnlyWithThePageOrigins)
{
    const auto cloud = start({"--token", "tok"});
    struct Case {
        const char* origin;
        bool allowed;
    };
    // Port 1421 differs from an allowed origin in one digit, so the origin has to be compared in
    // full. Browsers send "null" for pages without an origin of their own.
    for (const Case& c : {Case{"tavrelle://app", true}, Case{"http://localhost:1420", true},
                          Case{"http://localhost:1421", false}, Case{"https://evil.example", false},
                          Case{"null", false}}) {
        SCOPED_TRACE(c.origin);
        httplib::Client client("127.0.0.1", cloud->port());
        const httplib::Headers preflight_headers{
            {"Origin", c.origin},
            {"Access-Control-Request-Method", "GET"},
            {"Access-Control-Request-Headers", "authorization,content-type"}};
        // Browsers send a preflight without credentials, so it must get its 204 although the
        // service has a token and this request carries none.
        const auto preflight = client.Options(kLatest, preflight_headers);
        ASSERT_TRUE(preflight);
        EXPECT_EQ(preflight->status, 204);
        // get_header_value() returns an empty string for a header that is missing, so for a
        // refused origin these checks expect no permission headers.
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"),
                  c.allowed ? c.origin : "");
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"),
                  c.allowed ? "Authorization, Content-Type" : "");
        EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"),
                  c.allowed ? "GET, POST, OPTIONS" : "");

        // The wrong token is tried as well, because a page can read a refusal only if that reply
        // also names its origin.
        for (const char* authorization : {"Bearer tok", "Bearer nope"}) {
            SCOPED_TRACE(authorization);
            const auto reply = get(*cloud, std::string(kLatest) + "?platform=douyin",
                                   {{"Origin", c.origin}, {"Authorization", authorization}});
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->get_header_value("Access-Control-Allow-Origin"),
                      c.allowed ? c.origin : "");
        }
    }
}

TEST_F(DevCloudTest, MisbehavesOnlyForTheNamedPlatform)
{
    struct Case {
        const char* flag;
        const char* platform;
        int status;
        const char* check; // what is wrong with the reply
    };
    for (const Case& c : {Case{"--unsigned", "douyin", 200, "no signature"},
                          Case{"--wrong-algorithm", "channels", 200, "algorithm"},
                          Case{"--status-500", "xiaohongshu", 500, "json"},
                          Case{"--not-json", "bilibili", 200, "not json"}}) {
        SCOPED_TRACE(c.flag);
        // The flag names one platform, and the loop asks this same process for all four, so a
        // fault that spread to the others would be seen.
        const auto cloud = start({c.flag, c.platform});
        for (const char* platform : kPlatforms) {
            SCOPED_TRACE(platform);
            const auto result = get(*cloud, std::string(kLatest) + "?platform=" + platform);
            ASSERT_TRUE(result);
            const json reply = body_of(result);
            // Replies for the other platforms must stay fully valid, signature included.
            if (std::string_view(platform) != c.platform) {
                EXPECT_EQ(result->status, 200);
                EXPECT_EQ(reply["bundle"]["signature"],
                          expected_signature(reply["bundle"]["recipe"], kKey));
                EXPECT_EQ(reply["bundle"]["algorithm"], "hmac-sha256");
                continue;
            }
            EXPECT_EQ(result->status, c.status);
            const std::string_view check = c.check;
            if (check == "no signature") {
                EXPECT_FALSE(reply["bundle"].contains("signature"));
                EXPECT_EQ(reply["bundle"]["algorithm"], "hmac-sha256");
            } else if (check == "algorithm") {
                // Only the case of the name differs and the signature is still right, so a
                // verifier can refuse this bundle on the algorithm name alone.
                EXPECT_EQ(reply["bundle"]["algorithm"], "HMAC-SHA256");
                EXPECT_EQ(reply["bundle"]["signature"],
                          expected_signature(reply["bundle"]["recipe"], kKey));
            } else if (check == "json") {
                EXPECT_EQ(reply["ok"], false);
            } else {
                EXPECT_TRUE(reply.is_discarded());
            }
        }
    }
}

TEST_F(DevCloudTest, SlowRepliesWaitTheGivenTime)
{
    const auto cloud = start({"--slow-ms", "300"});
    const auto started = std::chrono::steady_clock::now();
    const auto result = get(*cloud, std::string(kLatest) + "?platform=douyin");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    // Only the lower bound is checked, as a busy machine can add any delay on top. The clock
    // starts before the request and is steady, so a change of system time does not matter.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

TEST_F(DevCloudTest, HealAnswersASignedBundleForTheNamedPlatform)
{
    const auto cloud = start({"--token", "tok"});
    httplib::Client client("127.0.0.1", cloud->port());
    const httplib::Headers headers{{"Authorization", "Bearer tok"}};
    const json request = {{"platform", "xiaohongshu"},
                          {"stepId", "collect-comments"},
                          {"failedSelectors", {".comment-item"}},
                          {"pageUrl", "https://example.com/"},
                          {"domSnapshot", "<div></div>"}};
    const auto healed = client.Post(kHeal, headers, request.dump(), "application/json");
    ASSERT_TRUE(healed);
    EXPECT_EQ(healed->status, 200);
    const json reply = body_of(healed);
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["bundle"]["recipe"]["platform"], "xiaohongshu");
    // The step comes back from the request's stepId, which shows that the body was read and used.
    EXPECT_EQ(reply["bundle"]["recipe"]["healedStep"], "collect-comments");
    EXPECT_EQ(reply["bundle"]["signature"], expected_signature(reply["bundle"]["recipe"], kKey));

    struct Case {
        const char* body;
        int status;
    };
    // In turn: not JSON, JSON that is no object, an object without a platform, and a well-formed
    // request for an unknown platform. Only the last is a 404.
    for (const Case& c : {Case{"not json", 400}, Case{"[1]", 400}, Case{R"({"stepId":"x"})", 400},
                          Case{R"({"platform":"tiktok"})", 404}}) {
        SCOPED_TRACE(c.body);
        const auto refused = client.Post(kHeal, headers, c.body, "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, c.status);
        EXPECT_EQ(body_of(refused)["ok"], false);
    }
    // This body was accepted above, so the missing token is the only reason left for a refusal.
    const auto unauthorized = client.Post(kHeal, request.dump(), "application/json");
    ASSERT_TRUE(unauthorized);
    EXPECT_EQ(unauthorized->status, 401);
}

// The page's largest heal request carries a 24,000-unit snapshot that JSON may spell at six
// bytes a unit; it is served, and so is a body of exactly the limit.
TEST_F(DevCloudTest, ServesHealBodiesUpToOneMebibyte)
{
    const auto cloud = start({"--token", "tok"});
    const json largest_page_request = {{"platform", "douyin"},
                                       {"stepId", "open"},
                                       {"failedSelectors", {".feed"}},
                                       {"pageUrl", "https://example.com/"},
                                       {"domSnapshot", std::string(24'000, '\x01')}};
    const std::string page_body = largest_page_request.dump();
    ASSERT_GT(page_body.size(), 144'000U);
    json padded = largest_page_request;
    padded["domSnapshot"] = "";
    const std::size_t limit = 1024 * 1024;
    // The snapshot was emptied first, so dump() measures all the rest, quotes included. Were that
    // 130 bytes, 1,048,576 - 130 = 1,048,446 letters would be added, each one byte long as 'x'
    // needs no escape.
    padded["domSnapshot"] = std::string(limit - padded.dump().size(), 'x');
    const std::string at_limit = padded.dump();
    ASSERT_EQ(at_limit.size(), limit);

    httplib::Client client("127.0.0.1", cloud->port());
    const httplib::Headers headers{{"Authorization", "Bearer tok"}};
    for (const std::string& body : {page_body, at_limit}) {
        SCOPED_TRACE(body.size());
        const auto result = client.Post(kHeal, headers, body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(body_of(result)["ok"], true);
    }
}

// A refusal comes from the headers, before a byte of the body is read, with or without the
// token; the body is never gathered in memory.
TEST_F(DevCloudTest, RefusesOversizedBodiesWithoutReadingThem)
{
    const auto cloud = start({"--token", "tok"});
    const std::size_t hundred_mib = std::size_t{100} << 20;
    struct Case {
        const char* name;
        std::string headers;
        const char* status_line;
    };
    const std::string length = "Content-Length: " + std::to_string(hundred_mib) + "\r\n";
    // The cases also fix the order of the checks. A body that is too long gets 413 even without a
    // token, so size comes first; one within the limit gets 401. 1048577 is 1 MiB plus one byte,
    // and a chunked body states no length, hence 411.
    for (const Case& c : {
             Case{"too long, with the token", "Authorization: Bearer tok\r\n" + length,
                  "HTTP/1.1 413 Payload Too Large\r\n"},
             Case{"too long, without a token", length, "HTTP/1.1 413 Payload Too Large\r\n"},
             Case{"of unknown length",
                  "Authorization: Bearer tok\r\nTransfer-Encoding: chunked\r\n",
                  "HTTP/1.1 411 Length Required\r\n"},
             Case{"one byte over the limit",
                  "Authorization: Bearer tok\r\nContent-Length: 1048577\r\n",
                  "HTTP/1.1 413 Payload Too Large\r\n"},
             Case{"within the limit, without a token", "Content-Length: 1000000\r\n",
                  "HTTP/1.1 401 Unauthorized\r\n"},
         }) {
        SCOPED_TRACE(c.name);
        RawClient client(cloud->port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send_text(heal_head(c.headers)));
        // The answer comes while the body is still held back: a server that waited for the body
        // would say nothing here.
        EXPECT_EQ(client.first_line(milliseconds(10'000)), c.status_line);
        // How much goes out is left open, since the server may close at any point. Sending it
        // makes the memory check below mean something: a server that gathered the body would grow
        // by up to 100 MiB.
        client.send_filler(hundred_mib);
        EXPECT_TRUE(client.closed_within(milliseconds(10'000)));
    }
    // Well below the 100 MiB body: nothing of it was kept.
    const long peak = cloud->peak_resident_kib();
    // An unknown peak is reported as -1, which would pass the upper bound, so it is ruled out
    // first.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "peak resident memory in KiB";
    // After all the refusals an ordinary request must still be answered by the same process.
    const auto served =
        get(*cloud, std::string(kLatest) + "?platform=douyin", {{"Authorization", "Bearer tok"}});
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
}

// More silent connections than the library's own pool has threads: a request behind them is
// still served at once, and each silent one is dropped soon.
TEST_F(DevCloudTest, IdleConnectionsNeitherHoldUpRequestsNorStayOpen)
{
    const auto cloud = start({});
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 48; ++i) {
        idle.push_back(std::make_unique<RawClient>(cloud->port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    // The 48 connections are open and silent before the clock starts, so the request has to get
    // past them.
    const auto asked = Clock::now();
    const auto served = get(*cloud, std::string(kLatest) + "?platform=douyin");
    const auto waited = Clock::now() - asked;
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_LT(waited, milliseconds(3000)) << "a request waited behind idle connections";
    // The connections grow old together while the first ones are waited for, so this loop does not
    // need ten seconds for each.
    for (const auto& client : idle) {
        EXPECT_TRUE(client->closed_within(milliseconds(10'000)));
    }
}

// SIGTERM ends the service within seconds while a reply is deliberately slow, while a client
// holds back the rest of its request, and while one trickles its headers byte by byte.
TEST_F(DevCloudTest, StopsWithinSecondsWhateverClientsDo)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string request;
        bool trickle;
    };
    const std::string latest = std::string("GET ") + kLatest + "?platform=douyin HTTP/1.1\r\n";
    // A delay of 600,000 ms is ten minutes, far beyond the limit below. The second request lacks
    // the blank line that ends its headers, so the server goes on waiting for more. The third
    // keeps adding to one header value, so its connection never falls silent.
    for (const Case& c : {
             Case{"slow reply", {"--slow-ms", "600000"}, latest + "Host: x\r\n\r\n", false},
             Case{"half a request", {}, latest + "Host: x\r\n", false},
             Case{"trickling headers", {}, latest + "X-Slow: ", true},
         }) {
        SCOPED_TRACE(c.name);
        const auto cloud = start(c.args);
        RawClient client(cloud->port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send_text(c.request));
        // Declared after the client and the process, so it is destroyed first: the jthread asks
        // for the stop and joins while the client it uses still exists. Without `trickle` the loop
        // ends at once.
        std::jthread trickler([&client, trickle = c.trickle](const std::stop_token& stop) {
            while (trickle && !stop.stop_requested() && client.send_text("a")) {
                std::this_thread::sleep_for(milliseconds(100));
            }
        });
        // Gives the server time to accept the connection and start on the request; a signal sent
        // too early would find it idle and test nothing.
        std::this_thread::sleep_for(milliseconds(300));
        // Both a process that had to be killed, which gives no value, and an exit status other
        // than 0 fail this check.
        EXPECT_EQ(cloud->stop_within(SIGTERM, milliseconds(10'000)), std::optional(0));
    }
}

TEST_F(DevCloudTest, RequestLogRecordsEachRequestButNeverTheToken)
{
    const auto log_path = scratch.path() / "requests.jsonl";
    const auto cloud = start({"--token", "s3cret", "--log-requests", log_path.string()});
    get(*cloud, std::string(kLatest) + "?platform=douyin&currentVersion=1.0.0",
        {{"Authorization", "Bearer s3cret"}});
    get(*cloud, std::string(kLatest) + "?platform=channels", {{"Authorization", "Bearer s3cre"}});
    get(*cloud, std::string(kLatest) + "?platform=bilibili");
    // The log is read only after the process has ended, so no line can still be on its way.
    EXPECT_EQ(cloud->stop(SIGTERM), 0);

    std::ifstream file(log_path);
    std::vector<json> lines;
    for (std::string line; std::getline(file, line);) {
        // "s3cre" is the wrong token sent above and also the start of the right one, so this one
        // search finds either.
        EXPECT_EQ(line.find("s3cre"), std::string::npos) << line;
        lines.push_back(json::parse(line));
    }
    // Lines are compared as JSON values, so key order in the file does not matter, but an extra
    // field would fail the test. The order of lines is fixed because each get() returns before the
    // next request is sent.
    const std::vector<json> expected{
        {{"method", "GET"},
         {"path", kLatest},
         {"query", "platform=douyin&currentVersion=1.0.0"},
         {"authorization", "matched"}},
        {{"method", "GET"},
         {"path", kLatest},
         {"query", "platform=channels"},
         {"authorization", "mismatched"}},
        {{"method", "GET"},
         {"path", kLatest},
         {"query", "platform=bilibili"},
         {"authorization", "absent"}},
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(DevCloudTest, StopsCleanlyOnInterruptAndTerminate)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const auto cloud = start({});
        // A served request first shows that the service is fully up, so the signal meets a working
        // server and not one still starting.
        ASSERT_TRUE(get(*cloud, std::string(kLatest) + "?platform=douyin"));
        EXPECT_EQ(cloud->stop(signal), 0);
    }
}

TEST_F(DevCloudTest, RefusesBadOptionsAndABusyPort)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Stays alive through the loop and holds its port, which the last case then asks for.
    const auto busy = start({});
    const std::string busy_port = std::to_string(busy->port());
    const auto oversized_key = scratch.path() / "oversized.key";
    // 64 KiB plus one byte, the smallest size above 64 KiB.
    std::ofstream(oversized_key) << std::string(64 * 1024 + 1, 'k');
    // Status 64 goes with a command line that is wrong in itself, status 1 with a valid one that
    // fails on a file or a port. The message is searched for within the output, so text around it
    // may change.
    for (const Case& c :
         {Case{{"--bogus"}, 64, "unknown option \"--bogus\""},
          Case{{"--port", "70000"}, 64, "--port expects a whole number from 0 to 65535"},
          Case{{"--port"}, 64, "--port needs a value"},
          Case{{"--unsigned", "tiktok"}, 64, "unknown platform \"tiktok\""},
          Case{{"--slow-ms", "-1"}, 64, "--slow-ms expects a whole number"},
          Case{{"--signing-key-file", (scratch.path() / "missing.key").string()},
               1,
               "No such file or directory (os error 2)"},
          Case{{"--signing-key-file", oversized_key.string()}, 1, "File too large (os error 27)"},
          Case{{"--port", busy_port}, 1, "cannot listen on 127.0.0.1:"}}) {
        SCOPED_TRACE(c.args.front());
        // Built directly, as start() would put "--port 0" in front and report the missing port as
        // a failure. The key is passed so that its absence cannot be what stops the service.
        CloudProcess cloud(c.args, {{"TAVRELLE_DEV_CLOUD_SIGNING_KEY", kKey}}, scratch.path());
        // A refused start must not announce an address. The constructor returns soon all the same,
        // because the pipe ends when the process does.
        EXPECT_EQ(cloud.first_line(), "");
        // The wait comes before the message is read, so the error output is complete by then.
        EXPECT_EQ(cloud.wait(), c.status);
        EXPECT_NE(cloud.error_output().find(c.message), std::string::npos) << cloud.error_output();
    }
}

} // namespace
} // namespace tavrelle::testing
