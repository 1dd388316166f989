/*
 * Builds command handlers for tests that first log the call through record() into the caller's
 * vector and then give a fixed kind of outcome.
 */
#include "tests/app/calls/fake_handlers.hpp"

#include <utility>
#include <variant>

namespace tavrelle::testing {
namespace {

void record(std::vector<SeenCall>& seen, std::string_view name, const Payload& payload)
{
    SeenCall call{std::string(name), false, {}, {}};
    // A JSON payload is kept as its dumped text and a raw body as its bytes. The payload is only
    // read, so succeed_with_payload can still dump it afterwards.
    if (const auto* json = std::get_if<nlohmann::json>(&payload)) {
        call.json = json->dump();
    } else {
        call.raw = true;
        call.bytes = std::get<RawBody>(payload).bytes;
    }
    seen.push_back(std::move(call));
}

} // namespace

CommandHandler succeed_with_payload(std::vector<SeenCall>& seen)
{
    return [&seen](std::string_view name, Payload payload) -> Outcome {
        record(seen, name, payload);
        const auto* json = std::get_if<nlohmann::json>(&payload);
        // The quotes belong to the reply: they make it a JSON string, so a caller can parse it
        // like the other replies.
        return Success{json != nullptr ? json->dump() : "\"raw\""};
    };
}

CommandHandler fail_with_name(std::vector<SeenCall>& seen)
{
    return [&seen](std::string_view name, Payload payload) -> Outcome {
        record(seen, name, payload);
        return Failure{"failed: " + std::string(name)};
    };
}

CommandHandler know_nothing(std::vector<SeenCall>& seen)
{
    return [&seen](std::string_view name, Payload payload) -> Outcome {
        record(seen, name, payload);
        return NotHandled{};
    };
}

} // namespace tavrelle::testing
