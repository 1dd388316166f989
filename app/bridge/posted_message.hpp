#pragma once

#include <functional>
#include <string>
#include <variant>

#include "app/bridge/bridge_message.hpp"

namespace tavrelle {

// A posted object as the bridge looks at it: its string property of a given key, empty when it
// has none or the property is not a string.
struct PostedObject {
    std::function<std::string(const char* key)> string_property;
};

// What the page posted on the bridge channel, as a shell sees it: a string (its UTF-8 bytes), an
// object, or anything else (std::monostate).
using PostedValue = std::variant<std::monostate, std::string, PostedObject>;

// The call in a posted value. The bridge script posts one string (read_bridge_frame); an object
// of name, kind and body says the same and is read too. Anything else is a message without a
// kind, which answer_bridge_message turns away.
BridgeMessage read_posted_message(const PostedValue& posted);

} // namespace tavrelle
