#include "app/shell/bridge_message_gtk.hpp"

#include <array>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "app/bridge/bridge_message.hpp"
#include "app/bridge/bridge_script.hpp"
#include "app/names/names.hpp"
#include "app/bridge/posted_message.hpp"
#include "app/shell/glib_ptr.hpp"
#include "app/shell/glib_callback.hpp"

namespace tavrelle {
namespace {

// A string value's UTF-8 bytes, byte for byte (a name may hold NUL).
std::string string_bytes(JSCValue* value)
{
    const GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return data == nullptr ? std::string{} : std::string(data, size);
}

// The string property `key` of the posted object; empty when it has none.
std::string string_property(JSCValue* message, const char* key)
{
    const auto value = adopt(jsc_value_object_get_property(message, key));
    return jsc_value_is_string(value.get()) ? string_bytes(value.get()) : std::string{};
}

// The posted value in the form the portable bridge code reads a call from (read_posted_message).
PostedValue posted_value(JSCValue* message)
{
    if (jsc_value_is_string(message)) {
        return string_bytes(message);
    }
    if (jsc_value_is_object(message)) {
        return PostedObject{[message](const char* key) { return string_property(message, key); }};
    }
    return std::monostate{};
}

// A call's reply, kept until the call is answered, which may be after the signal has returned.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCValue* message)
        : reply_(webkit_script_message_reply_ref(reply))
        , context_(GObjectPtr<JSCContext>(
              static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(message)))))
    {
    }

    // The first answer settles the call; the string goes to the page as it is.
    void settle(std::string_view answer) noexcept
    {
        const Reply reply = std::move(reply_);
        if (!reply) {
            return;
        }
        const GBytesPtr bytes(g_bytes_new(answer.data(), answer.size()));
        const auto value = adopt(jsc_value_new_string_from_bytes(context_.get(), bytes.get()));
        webkit_script_message_reply_return_value(reply.get(), value.get());
    }

private:
    using Reply = GHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
    Reply reply_;
    GObjectPtr<JSCContext> context_;
};

gboolean answer_call(JSCValue* message, WebKitScriptMessageReply* reply,
                     const CommandHandler& handler)
{
    // WebKit calls this from C: no exception may leave it. The portable code answers its own
    // failures, now or when a command that waits answers; what is left is reading the message
    // (memory, for a large one).
    const auto pending = std::make_shared<PendingReply>(reply, message);
    try {
        answer_bridge_message(read_posted_message(posted_value(message)), handler,
                              [pending](std::string answer) { pending->settle(answer); });
    } catch (const std::bad_alloc&) {
        pending->settle(bridge_out_of_memory_reply);
    } catch (...) {
        pending->settle(bridge_failure_reply);
    }
    return TRUE;
}

} // namespace

void install_bridge(WebKitUserContentManager* manager, const AppConfig& config,
                    CommandHandler handler)
{
    const std::string channel(bridge_channel);
    const std::string signal = "script-message-with-reply-received::" + channel;
    connect_signal(
        manager, signal.c_str(),
        [handler](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply) {
            return answer_call(message, reply, handler);
        });
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(),
                                                                           nullptr);

    const std::string page_pattern = std::string(config.page_origin) + "/*";
    const std::array<const char*, 2> allow_list{page_pattern.c_str(), nullptr};
    const std::string source(bridge_script());
    const GHandle<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

} // namespace tavrelle
