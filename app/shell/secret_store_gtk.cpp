#include "app/shell/secret_store_gtk.hpp"

#include <libsecret/secret.h>

#include <string>

#include "app/names/identity.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {
namespace {

// The item's one attribute names what it holds, so that the schema could hold more one day.
constexpr const char* purpose_key = "purpose";
constexpr const char* purpose_value = "cloud-token";

const SecretSchema* token_schema()
{
    static const std::string name(identity::app_id);
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = name.c_str();
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {purpose_key, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &schema;
}

std::string failure(const char* prefix, const GErrorPtr& error)
{
    return std::string(prefix) + (error ? error->message : "未知错误");
}

struct SecretFree {
    void operator()(gchar* secret) const noexcept { secret_password_free(secret); }
};

} // namespace

SecretStore libsecret_store()
{
    return {
        .lookup = []() -> std::expected<std::optional<std::string>, std::string> {
            GErrorPtr error;
            const std::unique_ptr<gchar, SecretFree> secret(secret_password_lookup_sync(
                token_schema(), nullptr, OutError(error), purpose_key, purpose_value, nullptr));
            if (error) {
                return std::unexpected(failure("无法读取密钥环: ", error));
            }
            if (!secret) {
                return std::nullopt;
            }
            return std::optional<std::string>(secret.get());
        },
        .store = [](std::string_view token) -> std::expected<void, std::string> {
            const std::string text(token);
            if (text.find('\0') != std::string::npos) {
                return std::unexpected(std::string("无法把令牌存入密钥环: 令牌含有空字符"));
            }
            const std::string label = std::string(identity::product_name_zh) + " 云端令牌";
            GErrorPtr error;
            if (!secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT,
                                            label.c_str(), text.c_str(), nullptr,
                                            OutError(error), purpose_key, purpose_value,
                                            nullptr)) {
                return std::unexpected(failure("无法把令牌存入密钥环: ", error));
            }
            return {};
        },
        .clear = []() -> std::expected<void, std::string> {
            GErrorPtr error;
            // False without an error means there was nothing to remove.
            secret_password_clear_sync(token_schema(), nullptr, OutError(error), purpose_key,
                                       purpose_value, nullptr);
            if (error) {
                return std::unexpected(failure("无法从密钥环删除令牌: ", error));
            }
            return {};
        },
    };
}

} // namespace tavrelle
