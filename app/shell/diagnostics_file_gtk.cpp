/*
 * Saves the diagnostics in steps chained on the main loop: the file chooser gives a path, a script
 * in the page gives the status text, and both go to save_diagnostics. Each step starts the next
 * from its callback, so what a later step needs travels inside the callables, with GObjects held
 * by strong references. A page that cannot answer does not stop the save: the reason takes the
 * place of its status.
 */
#include "app/shell/diagnostics_file_gtk.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <glib/gi18n.h>

#include "app/diagnostics/diagnostics_file.hpp"
#include "app/diagnostics/diagnostics_report.hpp"
#include "app/shell/glib_callback.hpp"
#include "app/shell/glib_ptr.hpp"

namespace tavrelle {
namespace {

// Takes a new reference and leaves the caller's alone, unlike adopt, which takes over one already
// held.
template <typename T> GObjectPtr<T> keep(T* object)
{
    return adopt(static_cast<T*>(g_object_ref(object)));
}

void show_failure(GtkWindow* parent, const std::string& why)
{
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", _("The diagnostics could not be saved"));
    // Passed as an argument to "%s", a percent sign in `why` is shown as it is and not read as a
    // format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", why.c_str());
    connect_signal(dialog, "response",
                   [](GtkDialog* shown, int) { gtk_window_destroy(GTK_WINDOW(shown)); });
    gtk_window_present(GTK_WINDOW(dialog));
}

// Runs `body` as an async function in the page and hands its value, as text, or why there is
// none to `done`, once: the callable is dropped after it has run.
template <typename Done> void ask_page(WebKitWebView* view, std::string_view body, Done done)
{
    // Travels through C as a bare pointer; the handler's unique_ptr takes it back and deletes it
    // even when the callable throws.
    auto* owned = new Done(std::move(done));
    // The length goes along with the pointer, so `body` needs no terminating NUL.
    webkit_web_view_call_async_javascript_function(
        view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Done> callable(static_cast<Done*>(data));
            GErrorPtr error;
            const auto value = adopt(webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, OutError(error)));
            // Starts as the failure and turns into text only when a value came; a null string from
            // the conversion counts as empty text.
            std::expected<std::string, std::string> text =
                std::unexpected(std::string(error ? error->message : "no answer"));
            if (value) {
                const GCharPtr string(jsc_value_to_string(value.get()));
                text = std::string(string ? string.get() : "");
            }
            try {
                (*callable)(std::move(text));
            } catch (...) {
                // GLib calls this from C: nothing may unwind into it.
            }
        },
        owned);
}

void save_with_status(GObjectPtr<GtkWindow> window, WebKitWebView* view, std::filesystem::path file)
{
    ask_page(view, status_card_script,
             [window = std::move(window),
              file = std::move(file)](std::expected<std::string, std::string> status) {
                 const auto saved = save_diagnostics(
                     file, g_get_user_config_dir(), g_get_user_state_dir(),
                     status ? std::move(*status) : "无法读取页面状态: " + status.error());
                 if (!saved) {
                     show_failure(window.get(), saved.error());
                 }
             });
}

} // namespace

void export_diagnostics(GtkWindow* window, WebKitWebView* view)
{
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        _("Export Diagnostics"), window, GTK_FILE_CHOOSER_ACTION_SAVE, _("_Save"), _("_Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // g_get_real_time counts microseconds: 1700000000123456 becomes 1700000000123 milliseconds.
    const auto now_ms = static_cast<std::uint64_t>(g_get_real_time() / 1000);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser),
                                      diagnostics_file_name(now_ms).c_str());
    connect_signal(
        chooser, "response",
        [window = keep(window), view = keep(view)](GtkNativeDialog* dialog, int response) {
            // Any other response, such as cancelling, saves nothing and only releases the dialog.
            if (response == GTK_RESPONSE_ACCEPT) {
                const auto chosen = adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
                const GCharPtr path(chosen ? g_file_get_path(chosen.get()) : nullptr);
                // A chosen file without a local path, as on some remote mounts, gives null here.
                if (path) {
                    // The page answers after this handler has returned, when the dialog and the
                    // references captured here may be gone, so the save gets its own reference to
                    // the window.
                    save_with_status(keep(window.get()), view.get(), path.get());
                } else {
                    show_failure(window.get(),
                                 _("Only a folder on this computer can hold the file"));
                }
            }
            // The dialog's one reference, taken when it was made; GTK's own example
            // lets it go here too.
            g_object_unref(dialog);
        });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace tavrelle
