/*
 * Builds the answers of the two recipe endpoints as plain Reply values. Both latest and heal pass
 * the platform through refuse_platform first, then take its sample recipe and wrap it with
 * signed_bundle, handing over the platform's configured misbehaviour. The methods are const and
 * change no members, so a reply depends on the arguments and on what the constructor stored.
 */
#include "recipe_service.hpp"

#include <nlohmann/json.hpp>

#include "bundle.hpp"
#include "platforms.hpp"
#include "recipes.hpp"

namespace tavrelle::dev_cloud {

namespace {

using nlohmann::json;

Reply json_reply(int status, const json& body)
{
    return {status, "application/json", body.dump()};
}

Reply failure(int status, const std::string& error)
{
    return json_reply(status, {{"ok", false}, {"error", error}});
}

// The platform check shared by both endpoints; nullopt when the platform is served.
std::optional<Reply> refuse_platform(const std::optional<std::string>& platform)
{
    // A missing and an empty platform both give 400, while a name outside kPlatforms gives 404.
    // Callers may dereference the platform only after this returns nullopt.
    if (!platform || platform->empty()) {
        return failure(400, "platform is required");
    }
    if (!is_known_platform(*platform)) {
        return failure(404, "unknown platform: " + *platform);
    }
    return std::nullopt;
}

// A key that is absent and one whose value is not a string give the same nullopt, so {"platform":
// 5} is answered as a missing platform.
std::optional<std::string> text_field(const json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

} // namespace

RecipeService::RecipeService(std::string signing_key,
                             std::map<std::string, Misbehaviour> misbehaviours)
    : signing_key_(std::move(signing_key))
    , misbehaviours_(std::move(misbehaviours))
{
}

std::optional<Misbehaviour> RecipeService::misbehaviour_of(std::string_view platform) const
{
    const auto found = misbehaviours_.find(std::string(platform));
    return found == misbehaviours_.end() ? std::nullopt : std::optional(found->second);
}

Reply RecipeService::latest(const std::optional<std::string>& platform,
                            const std::optional<std::string>& current_version) const
{
    if (auto refused = refuse_platform(platform)) {
        return *refused;
    }
    const auto misbehaviour = misbehaviour_of(*platform);
    // The simulated failures come before the version check, so a client that is up to date meets
    // them as well.
    if (misbehaviour == Misbehaviour::Status500) {
        return failure(500, "simulated failure of the recipe store");
    }
    if (misbehaviour == Misbehaviour::NotJson) {
        return {200, "text/plain; charset=utf-8", "this is not JSON"};
    }
    // An absent version compares unequal, so a client that reports none gets the bundle.
    if (current_version == kLatestVersion) {
        return json_reply(200, {{"ok", true}, {"upToDate", true}});
    }
    return json_reply(
        200,
        {{"ok", true},
         {"upToDate", false},
         {"bundle", signed_bundle(sample_recipe(*platform), signing_key_, misbehaviour)}});
}

Reply RecipeService::heal(std::string_view request_body) const
{
    // With exceptions turned off, malformed text yields a discarded value. That is not an object,
    // so it gets the same 400 as an array or a number.
    const json request = json::parse(request_body, nullptr, false);
    if (!request.is_object()) {
        return failure(400, "the body must be a JSON object");
    }
    const auto platform = text_field(request, "platform");
    if (auto refused = refuse_platform(platform)) {
        return *refused;
    }
    json recipe = sample_recipe(*platform);
    // A missing stepId is not an error; healedStep is then an empty string.
    recipe["healedStep"] = text_field(request, "stepId").value_or("");
    return json_reply(
        200,
        {{"ok", true},
         {"bundle", signed_bundle(std::move(recipe), signing_key_, misbehaviour_of(*platform))}});
}

} // namespace tavrelle::dev_cloud
