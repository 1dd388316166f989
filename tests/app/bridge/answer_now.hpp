#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/bridge/bridge_message.hpp"

namespace tavrelle::testing {

// What a call is answered with before answer_bridge_message returns; "(no answer yet)" when its
// command answers later.
inline std::string answer_now(const BridgeMessage& message, CommandHandler handler)
{
    const auto answer = std::make_shared<std::optional<std::string>>();
    answer_bridge_message(message, std::move(handler),
                          [answer](std::string reply) { *answer = std::move(reply); });
    return answer->value_or("(no answer yet)");
}

} // namespace tavrelle::testing
