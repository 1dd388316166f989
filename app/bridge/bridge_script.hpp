#pragma once

#include <string_view>

#include "app/bridge/bridge_message.hpp"

namespace tavrelle {

// The script injected at document start into the top frame of our own origin. It defines
// window[bridge_object_name].invoke(name, payload), which posts the call on the bridge channel
// and returns a promise that settles with the reply (see answer_bridge_message). An ArrayBuffer
// or a view on one is sent as raw bytes; any other payload as the page's own JSON text
// (undefined as null), and a payload JSON cannot express rejects without reaching native code.
std::string_view bridge_script();

// The call in a string that the bridge script posts, "<kind>:<body>\n<name>": the kind up to the
// first ":", the body up to the first line break, the name (any text) after it. A string of
// another form yields a message without a kind, which answer_bridge_message turns away.
BridgeMessage read_bridge_frame(std::string_view frame);

} // namespace tavrelle
