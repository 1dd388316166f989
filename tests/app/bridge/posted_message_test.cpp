// Which forms of a posted message the bridge takes a call from.
#include "app/bridge/posted_message.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavrelle {
namespace {

// An object with the given string properties.
PostedObject object_of(std::map<std::string, std::string> properties)
{
    return {[properties = std::move(properties)](const char* key) {
        const auto found = properties.find(key);
        return found == properties.end() ? std::string{} : found->second;
    }};
}

TEST(PostedMessage, TakesAFrameStringOrAnObjectOfNameKindAndBody)
{
    struct Case {
        const char* what;
        PostedValue posted;
        BridgeMessage expected;
    };
    const std::vector<Case> cases{
        {"the script's frame", std::string("json:[1]\nping"), {"ping", "json", "[1]"}},
        {"a string of another form", std::string("ping"), {}},
        {"an object",
         object_of({{"name", "ping"}, {"kind", "bytes"}, {"body", "AA=="}}),
         {"ping", "bytes", "AA=="}},
        {"an object without a kind",
         object_of({{"name", "ping"}, {"body", "null"}, {"other", "json"}}),
         {"ping", "", "null"}},
        // A string frame is not looked into a second time: an object holding one says nothing.
        {"an object with a frame as its name",
         object_of({{"name", "json:1\nping"}}),
         {"json:1\nping", "", ""}},
        {"a number, null, an array", std::monostate{}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const BridgeMessage message = read_posted_message(row.posted);
        EXPECT_EQ(message.name, row.expected.name);
        EXPECT_EQ(message.kind, row.expected.kind);
        EXPECT_EQ(message.body, row.expected.body);
    }
}

} // namespace
} // namespace tavrelle
