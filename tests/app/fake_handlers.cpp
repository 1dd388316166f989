/*
 * Gives dispatch tests handlers with known answers. Each handler passes its call to record(),
 * which appends it to the one list behind seen_calls(), and then returns its own kind of outcome.
 * The list lives as long as the process, so a test that counts calls has to clear it first.
 */
#include "tests/app/fake_handlers.hpp"

#include <utility>
#include <variant>

namespace tavrelle::testing {
namespace {

void record(std::string_view name, const Payload& payload)
{
    SeenCall call{std::string(name), false, {}, {}};
    if (const auto* json = std::get_if<nlohmann::json>(&payload)) {
        call.json = json->dump();
    } else {
        call.raw = true;
        call.bytes = std::get<RawBody>(payload).bytes;
    }
    seen_calls().push_back(std::move(call));
}

} // namespace

std::vector<SeenCall>& seen_calls()
{
    static std::vector<SeenCall> calls;
    return calls;
}

Outcome succeed_with_payload(std::string_view name, Payload payload)
{
    record(name, payload);
    const auto* json = std::get_if<nlohmann::json>(&payload);
    // A raw body has no JSON to echo, so the answer is a quoted JSON string instead.
    return Success{json != nullptr ? json->dump() : "\"raw\""};
}

Outcome fail_with_name(std::string_view name, Payload payload)
{
    record(name, payload);
    return Failure{"failed: " + std::string(name)};
}

Outcome know_nothing(std::string_view name, Payload payload)
{
    record(name, payload);
    return NotHandled{};
}

} // namespace tavrelle::testing
