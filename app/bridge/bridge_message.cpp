#include "app/bridge/bridge_message.hpp"

#include <expected>
#include <new>
#include <utility>

#include "app/calls/acl.hpp"
#include "base/base64.hpp"
#include "app/calls/payload_json.hpp"
#include "app/calls/reply_envelope.hpp"

namespace tavrelle {
namespace {

std::expected<Payload, std::string> decode_payload(const BridgeMessage& message)
{
    if (message.kind == "json") {
        // The page hears only that its payload was refused, not the reader's details.
        auto value = read_payload_json(message.body);
        if (!value) {
            return std::unexpected(std::string("the payload is not valid JSON"));
        }
        return Payload{std::move(*value)};
    }
    if (message.kind == "bytes") {
        auto bytes = base64_decode(message.body);
        if (!bytes) {
            return std::unexpected("the byte payload is not readable: " + bytes.error());
        }
        return Payload{RawBody{std::move(*bytes)}};
    }
    return std::unexpected("the call carries a payload of unknown kind \"" + message.kind + "\"");
}

} // namespace

std::string answer_bridge_message(const BridgeMessage& message, CommandHandler handler)
{
    try {
        auto payload = decode_payload(message);
        if (!payload) {
            return reply_envelope(std::unexpected(std::move(payload.error())));
        }
        return reply_envelope(route_call(handler, message.name, std::move(*payload)).reply);
    } catch (const std::bad_alloc&) {
        return std::string(bridge_out_of_memory_reply);
    } catch (...) {
        return std::string(bridge_failure_reply);
    }
}

} // namespace tavrelle
