#include "app/calls/reply_json.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace tavrelle {

namespace {

// The letter of JSON's two-character escape for `c`, or 0 when `c` needs the \u00XX form.
char short_escape(unsigned char c)
{
    switch (c) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    default:
        return 0;
    }
}

bool needs_no_escape(unsigned char c)
{
    return c >= 0x20 && c != '"' && c != '\\';
}

// The length of `text` as a JSON string, quotes included, or nothing when it is not UTF-8.
std::optional<std::size_t> escaped_size(std::string_view text)
{
    std::size_t size = 2;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            size += needs_no_escape(byte) ? 1U : short_escape(byte) != 0 ? 2U : 6U;
            ++at;
            continue;
        }
        const Utf8Step step = decode_utf8_step(text.substr(at));
        if (!step.well_formed) {
            return std::nullopt;
        }
        size += step.length;
        at += step.length;
    }
    return size;
}

// The JSON string that compact_json() writes for valid UTF-8, of the size escaped_size() counted.
// The JSON library walks a string byte by byte through its own UTF-8 checker and grows its
// output as it goes, which costs tens of milliseconds for a megabyte of stored bundle.
std::string escaped_string(std::string_view text, std::size_t size)
{
    constexpr std::string_view hex = "0123456789abcdef";
    std::string json(size, '"');
    char* out = json.data() + 1;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (needs_no_escape(byte)) {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        if (const char letter = short_escape(byte); letter != 0) {
            *out++ = letter;
        } else {
            for (const char unit : {'u', '0', '0', hex[byte >> 4U], hex[byte & 0xFU]}) {
                *out++ = unit;
            }
        }
    }
    return json;
}

} // namespace

std::string compact_json(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string record_json(const SystemIdleStatus& status)
{
    nlohmann::ordered_json object;
    object["idleSeconds"] = status.idleSeconds;
    object["isIdle"] = status.isIdle;
    object["thresholdSeconds"] = status.thresholdSeconds;
    object["timestampMs"] = status.timestampMs;
    return compact_json(object);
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
    object["reason"] = check.reason ? nlohmann::ordered_json(*check.reason) : nullptr;
    return compact_json(object);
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
    return compact_json(object);
}

std::string text_json(std::string text)
{
    const std::optional<std::size_t> size = escaped_size(text);
    if (!size) {
        return compact_json(nlohmann::ordered_json(std::move(text)));
    }
    return escaped_string(text, *size);
}

std::string optional_text_json(std::optional<std::string> text)
{
    return text ? text_json(std::move(*text)) : "null";
}

std::string text_list_json(std::vector<std::string> texts)
{
    return compact_json(nlohmann::ordered_json(std::move(texts)));
}

} // namespace tavrelle
