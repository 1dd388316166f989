#include "app/bridge/bridge_message.hpp"

#include <expected>
#include <memory>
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

// The one answer a call gets: the first reply given, or the failure reply when none was given
// before the last owner lets go.
class AnswerOnce {
public:
    explicit AnswerOnce(BridgeAnswer answer)
        : answer_(std::move(answer))
    {
    }
    AnswerOnce(const AnswerOnce&) = delete;
    AnswerOnce& operator=(const AnswerOnce&) = delete;
    ~AnswerOnce()
    {
        try {
            give(std::string(bridge_failure_reply));
        } catch (...) {
            // Nothing may leave a destructor; the shell's answer itself never throws.
        }
    }

    void give(std::string reply)
    {
        if (BridgeAnswer answer = std::exchange(answer_, nullptr)) {
            answer(std::move(reply));
        }
    }

    // The reply's envelope, or the failure reply that stands for it.
    void give_envelope(const CallReply& reply)
    {
        try {
            give(reply_envelope(reply));
        } catch (const std::bad_alloc&) {
            give(std::string(bridge_out_of_memory_reply));
        } catch (...) {
            give(std::string(bridge_failure_reply));
        }
    }

private:
    BridgeAnswer answer_;
};

} // namespace

void answer_bridge_message(const BridgeMessage& message, CommandHandler handler,
                           BridgeAnswer answer)
{
    // Shared with a command that answers later; whichever lets go last settles an unanswered call.
    const auto once = std::make_shared<AnswerOnce>(std::move(answer));
    try {
        auto payload = decode_payload(message);
        if (!payload) {
            once->give_envelope(std::unexpected(std::move(payload.error())));
            return;
        }
        route_call(std::move(handler), message.name, std::move(*payload),
                   [once](RoutedCall call) { once->give_envelope(call.reply); });
    } catch (const std::bad_alloc&) {
        once->give(std::string(bridge_out_of_memory_reply));
    } catch (...) {
        once->give(std::string(bridge_failure_reply));
    }
}

} // namespace tavrelle
