#include "app/shell/secret_store_gtk.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/names/identity.hpp"
#include "app/secrets/token_rules.hpp"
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

struct SecretFree {
    void operator()(gchar* secret) const noexcept { secret_password_free(secret); }
};

using SecretPtr = std::unique_ptr<gchar, SecretFree>;

void free_items(GList* items)
{
    g_list_free_full(items, g_object_unref);
}
using ItemList = GHandle<GList, free_items>;

// What the copies of one store share: the cancellable of all their calls.
class Keyring {
public:
    Keyring() = default;
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;
    ~Keyring() { g_cancellable_cancel(cancellable_.get()); }

    GCancellable* cancellable() const { return cancellable_.get(); }

private:
    GObjectPtr<GCancellable> cancellable_ = adopt(g_cancellable_new());
};

// Calls `start(callback, data)` with `finish`, a callable of (GAsyncResult*), as a
// GAsyncReadyCallback: GIO calls it exactly once, cancelled or not, and it is dropped after.
// Nothing may unwind into GIO: an answer that throws is dropped half given, and the bridge
// settles a call whose answer was dropped.
template <typename Start, typename Finish> void start_async(Start start, Finish finish)
{
    start(
        +[](GObject*, GAsyncResult* result, gpointer owned) {
            const std::unique_ptr<Finish> callable(static_cast<Finish*>(owned));
            try {
                (*callable)(result);
            } catch (...) {
            }
        },
        static_cast<gpointer>(new Finish(std::move(finish))));
}

bool cancelled(const GErrorPtr& error)
{
    return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// The kind of a libsecret error: reaching the bus or the service failed (GIO's and the spawn
// errors come from connecting to the bus, GDBus's listed ones from a name nothing owns or can
// start), the collection is locked, or anything else.
SecretFault fault_of(const GError& error)
{
    if (error.domain == SECRET_ERROR) {
        return error.code == SECRET_ERROR_IS_LOCKED ? SecretFault::locked : SecretFault::failed;
    }
    if (error.domain == G_IO_ERROR || error.domain == G_SPAWN_ERROR) {
        return SecretFault::absent;
    }
    if (error.domain == G_DBUS_ERROR) {
        switch (error.code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_BAD_ADDRESS:
        case G_DBUS_ERROR_DISCONNECTED:
            return SecretFault::absent;
        default:
            return error.code >= G_DBUS_ERROR_SPAWN_EXEC_FAILED &&
                    error.code <= G_DBUS_ERROR_SPAWN_NO_MEMORY
                ? SecretFault::absent
                : SecretFault::failed;
        }
    }
    return SecretFault::failed;
}

SecretProblem problem_of(const GErrorPtr& error)
{
    return {fault_of(*error), error->message != nullptr ? error->message : ""};
}

// The object path of an item of the token that is locked, or nullopt when there is none. A
// lookup or clear that met a locked item whose unlock prompt the user dismissed answers as if
// there were no item at all (libsecret 0.20 gives no error for a dismissed prompt); only a
// search that unlocks nothing, and so asks the user nothing, tells the two apart.
void find_locked_item(GCancellable* cancellable, SecretAnswer<std::optional<std::string>> answer)
{
    start_async(
        [&](GAsyncReadyCallback callback, gpointer data) {
            secret_password_search(token_schema(), SECRET_SEARCH_ALL, cancellable, callback, data,
                                   purpose_key, purpose_value, nullptr);
        },
        [answer = std::move(answer)](GAsyncResult* result) {
            GErrorPtr error;
            const ItemList items(secret_password_search_finish(result, OutError(error)));
            if (cancelled(error)) {
                return;
            }
            if (error) {
                answer(
                    SecretResult<std::optional<std::string>>(std::unexpected(problem_of(error))));
                return;
            }
            for (GList* node = items.get(); node != nullptr; node = node->next) {
                if (SECRET_IS_ITEM(node->data) && secret_item_get_locked(SECRET_ITEM(node->data))) {
                    const char* item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(node->data));
                    answer(SecretResult<std::optional<std::string>>(
                        std::string(item_path != nullptr ? item_path : "")));
                    return;
                }
            }
            answer(SecretResult<std::optional<std::string>>(std::nullopt));
        });
}

// `nothing` when no locked item of the token is left, else that the keyring is locked. Nothing
// when the store has gone meanwhile.
template <typename T>
void told_locked_or(const std::weak_ptr<const Keyring>& store, SecretResult<T> nothing,
                    SecretAnswer<T> answer)
{
    const auto keyring = store.lock();
    if (!keyring) {
        return;
    }
    find_locked_item(keyring->cancellable(),
                     [nothing = std::move(nothing),
                      answer = std::move(answer)](SecretResult<std::optional<std::string>> locked) {
                         if (!locked) {
                             const SecretProblem& problem = locked.error();
                             answer(SecretResult<T>(std::unexpect,
                                                    SecretProblem{problem.fault, problem.detail}));
                         } else if (*locked) {
                             answer(SecretResult<T>(std::unexpect,
                                                    SecretProblem{SecretFault::locked, **locked}));
                         } else {
                             answer(nothing);
                         }
                     });
}

} // namespace

SecretStore libsecret_store()
{
    const auto keyring = std::make_shared<const Keyring>();
    return {
        .lookup =
            [keyring](SecretAnswer<std::optional<std::string>> answer) {
                start_async(
                    [&](GAsyncReadyCallback callback, gpointer data) {
                        secret_password_lookup(token_schema(), keyring->cancellable(), callback,
                                               data, purpose_key, purpose_value, nullptr);
                    },
                    [store = std::weak_ptr(keyring),
                     answer = std::move(answer)](GAsyncResult* result) {
                        GErrorPtr error;
                        const SecretPtr secret(
                            secret_password_lookup_finish(result, OutError(error)));
                        if (cancelled(error)) {
                            return;
                        }
                        if (error) {
                            answer(SecretResult<std::optional<std::string>>(
                                std::unexpected(problem_of(error))));
                        } else if (secret) {
                            answer(SecretResult<std::optional<std::string>>(
                                std::string(secret.get())));
                        } else {
                            told_locked_or(store,
                                           SecretResult<std::optional<std::string>>(std::nullopt),
                                           answer);
                        }
                    });
            },
        .store =
            [keyring](std::string token, SecretAnswer<void> answer) {
                if (auto problem = unkeepable_token(token)) {
                    answer(SecretResult<void>(std::unexpect, std::move(*problem)));
                    return;
                }
                const std::string label = token_label(identity::product_name_zh);
                start_async(
                    [&](GAsyncReadyCallback callback, gpointer data) {
                        secret_password_store(token_schema(), SECRET_COLLECTION_DEFAULT,
                                              label.c_str(), token.c_str(), keyring->cancellable(),
                                              callback, data, purpose_key, purpose_value, nullptr);
                    },
                    [answer = std::move(answer)](GAsyncResult* result) {
                        GErrorPtr error;
                        secret_password_store_finish(result, OutError(error));
                        if (cancelled(error)) {
                            return;
                        }
                        answer(error ? SecretResult<void>(std::unexpected(problem_of(error)))
                                     : SecretResult<void>());
                    });
            },
        .clear =
            [keyring](SecretAnswer<void> answer) {
                start_async(
                    [&](GAsyncReadyCallback callback, gpointer data) {
                        secret_password_clear(token_schema(), keyring->cancellable(), callback,
                                              data, purpose_key, purpose_value, nullptr);
                    },
                    [store = std::weak_ptr(keyring),
                     answer = std::move(answer)](GAsyncResult* result) {
                        GErrorPtr error;
                        const bool removed =
                            secret_password_clear_finish(result, OutError(error)) != FALSE;
                        if (cancelled(error)) {
                            return;
                        }
                        if (error) {
                            answer(SecretResult<void>(std::unexpected(problem_of(error))));
                        } else if (removed) {
                            answer(SecretResult<void>());
                        } else {
                            // Nothing removed: nothing there, or an item in a locked keyring,
                            // which libsecret leaves without asking the user to unlock it.
                            told_locked_or(store, SecretResult<void>(), answer);
                        }
                    });
            },
    };
}

} // namespace tavrelle
