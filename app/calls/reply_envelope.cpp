#include "app/calls/reply_envelope.hpp"

#include "app/calls/reply_json.hpp"

namespace tavrelle {

std::string reply_envelope(const CallReply& reply)
{
    if (reply) {
        // The success value is already compact JSON.
        return R"({"ok":)" + *reply + "}";
    }
    return R"({"error":)" + text_json(reply.error()) + "}";
}

} // namespace tavrelle
