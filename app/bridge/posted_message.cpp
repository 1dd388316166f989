/*
 * Turns either accepted shape of posted value into a BridgeMessage; std::monostate matches neither
 * test and falls through to a message whose fields are all empty.
 */
#include "app/bridge/posted_message.hpp"

#include "app/bridge/bridge_script.hpp"

namespace tavrelle {

BridgeMessage read_posted_message(const PostedValue& posted)
{
    if (const auto* frame = std::get_if<std::string>(&posted)) {
        return read_bridge_frame(*frame);
    }
    if (const auto* object = std::get_if<PostedObject>(&posted)) {
        return {object->string_property("name"), object->string_property("kind"),
                object->string_property("body")};
    }
    return {};
}

} // namespace tavrelle
