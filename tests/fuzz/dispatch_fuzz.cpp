// Feeds the dispatch arbitrary command names and payloads and checks what must hold for every
// call: exactly one outcome, replies that are compact JSON in field order, errors that are text,
// files only inside the workspace root, and a saved bundle that loads back byte for byte.
//
// Input layout. Byte 0 picks the payload kind (low two bits) and the name (the rest: one of the
// six commands, or a name read from the input up to the first line feed). The remaining bytes
// are the payload: JSON text (sent raw when it does not parse), a raw body, one JSON string, or
// an argument object whose platform and recipe texts are the bytes before and after a line feed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/calls/dispatch.hpp"
#include "base/utf8.hpp"
#include "fuzz_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using tavrelle::dispatch;
using tavrelle::Failure;
using tavrelle::NotHandled;
using tavrelle::Outcome;
using tavrelle::Payload;
using tavrelle::Success;

constexpr std::array<std::string_view, 6> command_names{
    "check_system_idle",   "save_cached_recipe",      "load_cached_recipe",
    "inspect_local_video", "list_account_workspaces", "ensure_account_workspace",
};

enum class PayloadKind : std::uint8_t { json_text, raw_body, json_string, argument_object };

const tavrelle::fuzzing::FuzzHome* scratch = nullptr;

[[noreturn]] void violated(std::string_view what, std::string_view detail)
{
    std::fprintf(stderr, "property violated: %.*s\n  %.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(std::min<std::size_t>(detail.size(), 2000)),
                 detail.data());
    std::abort();
}

void require(bool holds, std::string_view what, std::string_view detail = {})
{
    if (!holds) {
        violated(what, detail);
    }
}

std::string_view split_line(std::string_view& rest)
{
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

Payload make_payload(PayloadKind kind, std::string_view bytes)
{
    const auto raw = [&] {
        const auto* first = reinterpret_cast<const std::byte*>(bytes.data());
        return tavrelle::RawBody{{first, first + bytes.size()}};
    };
    switch (kind) {
    case PayloadKind::json_text: {
        nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
        if (parsed.is_discarded()) {
            return raw();
        }
        return parsed;
    }
    case PayloadKind::raw_body:
        return raw();
    case PayloadKind::json_string:
        return nlohmann::json(std::string(bytes));
    case PayloadKind::argument_object: {
        const std::string_view platform = split_line(bytes);
        return nlohmann::json{{"platform", platform}, {"recipeJson", bytes}};
    }
    }
    return raw();
}

// The keyed text the dispatch should have read: a string under `key` of an object payload.
std::string keyed_text(const Payload& payload, const char* key)
{
    const auto* json = std::get_if<nlohmann::json>(&payload);
    if (json == nullptr || !json->is_object()) {
        return {};
    }
    const auto found = json->find(key);
    return found != json->end() && found->is_string() ? found->get<std::string>() : std::string{};
}

// A success value must be compact JSON, valid UTF-8, with keys in the order they were written.
ordered_json parsed_reply(const Success& success)
{
    ordered_json reply = ordered_json::parse(success.json, nullptr, false);
    require(!reply.is_discarded(), "success value is JSON", success.json);
    require(reply.dump() == success.json, "success value is compact", success.json);
    return reply;
}

void check_saved_bundle(const ordered_json& reply, const Payload& payload)
{
    require(reply.is_string(), "save answers a path", reply.dump());
    const fs::path file = reply.get<std::string>();
    require(file.parent_path() == scratch->workspace_root() / "_recipes",
            "the cache file lies in the recipe directory", file.native());
    const std::string recipe = keyed_text(payload, "recipeJson");
    const Outcome loaded = dispatch("load_cached_recipe",
                                    nlohmann::json{{"platform", keyed_text(payload, "platform")}});
    if (tavrelle::is_valid_utf8(recipe)) {
        const auto* success = std::get_if<Success>(&loaded);
        require(success != nullptr, "a saved bundle loads");
        const ordered_json text = parsed_reply(*success);
        require(text.is_string() && text.get<std::string>() == recipe,
                "a saved bundle loads back byte for byte", success->json);
    } else {
        const auto* failure = std::get_if<Failure>(&loaded);
        require(failure != nullptr && failure->text.starts_with("读取配方缓存失败: "),
                "a bundle that is not UTF-8 fails to load with the read error");
    }
}

void check_workspace(const ordered_json& reply)
{
    require(reply.is_object() && reply.size() == 6, "a workspace profile has six fields",
            reply.dump());
    const fs::path profile_dir = reply.at("profileDir").get<std::string>();
    require(profile_dir.parent_path() == scratch->workspace_root(),
            "the profile lies directly in the workspace root", profile_dir.native());
    require(profile_dir.filename() == reply.at("sanitizedKey").get<std::string>(),
            "the profile is named by the sanitized key", reply.dump());
    require(fs::is_regular_file(reply.at("storageStatePath").get<std::string>()) &&
                fs::is_directory(reply.at("cacheDir").get<std::string>()),
            "the workspace has its storage state and cache", reply.dump());
}

void check_success(std::string_view name, const Success& success, const Payload& payload)
{
    const ordered_json reply = parsed_reply(success);
    if (name == "check_system_idle") {
        require(reply.at("isIdle").get<bool>() ==
                    (reply.at("idleSeconds").get<std::uint64_t>() >=
                     reply.at("thresholdSeconds").get<std::uint64_t>()),
                "idle means the reported time reached the threshold", success.json);
    } else if (name == "save_cached_recipe") {
        check_saved_bundle(reply, payload);
    } else if (name == "ensure_account_workspace") {
        check_workspace(reply);
    } else if (name == "list_account_workspaces") {
        require(reply.is_array(), "the listing is an array", success.json);
    }
}

void check_outcome(std::string_view name, const Outcome& outcome, const Payload& payload)
{
    const bool known = std::ranges::find(command_names, name) != command_names.end();
    require(std::holds_alternative<NotHandled>(outcome) == !known,
            "exactly the six names are handled", name);
    if (const auto* failure = std::get_if<Failure>(&outcome)) {
        require(name != "check_system_idle" && name != "inspect_local_video",
                "the idle and video checks never fail", failure->text);
        require(!failure->text.empty() && tavrelle::is_valid_utf8(failure->text),
                "an error is a non-empty UTF-8 text", failure->text);
    }
    if (const auto* success = std::get_if<Success>(&outcome)) {
        check_success(name, *success, payload);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    static const tavrelle::fuzzing::FuzzHome home;
    scratch = &home;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const auto kind = static_cast<PayloadKind>(data[0] & 3U);
    const std::size_t name_choice = (data[0] >> 2U) % (command_names.size() + 2);
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string name(name_choice < command_names.size() ? command_names[name_choice]
                                                              : split_line(rest));

    const Payload payload = make_payload(kind, rest);
    const Outcome outcome = dispatch(name, payload);
    check_outcome(name, outcome, payload);

    if (auto stray = scratch->stray_entry()) {
        violated("nothing is written outside the workspace root", *stray);
    }
    scratch->reset();
    return 0;
}
