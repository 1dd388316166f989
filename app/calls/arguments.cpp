/*
 * Reads command arguments out of a JSON payload, checking the type before each access so that a
 * mismatch gives a default instead of an exception from the JSON library.
 */
#include "app/calls/arguments.hpp"

#include <utility>

namespace tavrelle {

nlohmann::json argument_value(Payload&& payload)
{
    if (auto* json = std::get_if<nlohmann::json>(&payload)) {
        return std::move(*json);
    }
    return nullptr;
}

std::uint64_t keyed_number(const nlohmann::json& args, std::string_view key, std::uint64_t fallback)
{
    if (!args.is_object()) {
        return fallback;
    }
    const auto found = args.find(key);
    // The test for end() has to come first, as the iterator must not be dereferenced when the key
    // is missing.
    if (found == args.end() || !found->is_number_unsigned()) {
        return fallback;
    }
    return found->get<std::uint64_t>();
}

bool keyed_flag(const nlohmann::json& args, std::string_view key)
{
    if (!args.is_object()) {
        return false;
    }
    const auto found = args.find(key);
    return found != args.end() && found->is_boolean() && found->get<bool>();
}

std::string take_keyed_text(nlohmann::json& args, std::string_view key)
{
    if (!args.is_object()) {
        return {};
    }
    const auto found = args.find(key);
    if (found == args.end() || !found->is_string()) {
        return {};
    }
    // The key stays in `args` with a moved-from string, so take each key once.
    return std::move(found->get_ref<std::string&>());
}

std::string take_payload_text(nlohmann::json& args)
{
    if (!args.is_string()) {
        return {};
    }
    return std::move(args.get_ref<std::string&>());
}

} // namespace tavrelle
