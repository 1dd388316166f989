/*
 * Writes native records and texts as JSON for replies. Every value but the bare null goes through
 * compact, so they share one format and one treatment of bad text. The records use ordered_json,
 * which keeps the keys in the order they are assigned here.
 */
#include "app/reply_json.hpp"

#include <utility>

#include <nlohmann/json.hpp>

namespace tavrelle {

namespace {

// An indent of -1 puts everything on one line. The replace handler turns invalid UTF-8 into
// U+FFFD, where the default handler would throw, for instance on a file path that is not UTF-8.
template <class Json>
std::string compact(const Json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::string record_json(const SystemIdleStatus& status)
{
    nlohmann::ordered_json object;
    object["idleSeconds"] = status.idleSeconds;
    object["isIdle"] = status.isIdle;
    object["thresholdSeconds"] = status.thresholdSeconds;
    object["timestampMs"] = status.timestampMs;
    return compact(object);
}

std::string record_json(const VideoFileCheck& check)
{
    nlohmann::ordered_json object;
    object["exists"] = check.exists;
    object["path"] = check.path;
    object["sizeBytes"] = check.sizeBytes;
    object["extension"] = check.extension;
    object["validFormat"] = check.validFormat;
    object["withinSizeLimit"] = check.withinSizeLimit;
    // Without a reason the key stays in the object, with the value null.
    object["reason"] = check.reason ? nlohmann::ordered_json(*check.reason) : nullptr;
    return compact(object);
}

std::string record_json(const WorkspaceProfile& profile)
{
    nlohmann::ordered_json object;
    object["accountKey"] = profile.accountKey;
    object["sanitizedKey"] = profile.sanitizedKey;
    object["profileDir"] = profile.profileDir;
    object["storageStatePath"] = profile.storageStatePath;
    object["cacheDir"] = profile.cacheDir;
    object["createdAtMs"] = profile.createdAtMs;
    return compact(object);
}

std::string text_json(std::string text)
{
    return compact(nlohmann::json(std::move(text)));
}

// No text gives a bare null, while the text "null" gives a quoted string.
std::string optional_text_json(std::optional<std::string> text)
{
    return text ? text_json(std::move(*text)) : "null";
}

std::string text_list_json(std::vector<std::string> texts)
{
    return compact(nlohmann::json(std::move(texts)));
}

} // namespace tavrelle
