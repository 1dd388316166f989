// Preloaded (LD_PRELOAD) into a WebKitGTK program by tavrelle-bench-launch, so that the
// benchmarks can time and drive an unchanged executable from outside. It notices the program's
// first page load through webkit_web_view_load_uri, which every WebKitGTK program calls, and:
//   - writes "loaded <CLOCK_MONOTONIC nanoseconds>\n" to fd 3 when that load has finished;
//   - then reads scripts from fd 4, each ended by a NUL byte (the last one may end with the
//     pipe instead), runs each in the page as the body of an async function and writes
//     "result <value as JSON>\n" or "error <message>\n" to fd 3.
// The launcher sends a script only when it is ready for it, so it can measure the loaded page
// first, and between two scripts.
// With TAVRELLE_PROBE_ECHO set it also gives the page a plain script-message channel, "echo",
// answered with the message itself: the raw WebKit round trip, beside the program's own.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <glib-unix.h>
#include <webkit/webkit.h>

#include "app/shell/glib_ptr.hpp"

namespace {

constexpr int report_fd = 3;
constexpr int script_fd = 4;

std::string script;
bool add_echo = false;

void report(const std::string& line)
{
    const std::string text = line + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(report_fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

void script_finished(GObject* view, GAsyncResult* result, gpointer)
{
    tavrelle::GErrorPtr error;
    const auto value = tavrelle::adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, tavrelle::OutError(error)));
    if (!value) {
        report(std::string("error ") + (error ? error->message : "no value"));
        return;
    }
    const tavrelle::GCharPtr json(jsc_value_to_json(value.get(), 0));
    report(std::string("result ") + (json ? json.get() : "undefined"));
}

void run_script(gpointer view, const std::string& body)
{
    webkit_web_view_call_async_javascript_function(
        WEBKIT_WEB_VIEW(view), body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr,
        nullptr, nullptr, script_finished, nullptr);
}

gboolean read_script(gint fd, GIOCondition, gpointer view)
{
    char chunk[4096];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
        return G_SOURCE_CONTINUE;
    }
    if (got > 0) {
        script.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end = script.find('\0'); end != std::string::npos;
             end = script.find('\0')) {
            run_script(view, script.substr(0, end));
            script.erase(0, end + 1);
        }
        return G_SOURCE_CONTINUE;
    }
    if (!script.empty()) {
        run_script(view, script);
    }
    return G_SOURCE_REMOVE;
}

gboolean echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
              gpointer)
{
    webkit_script_message_reply_return_value(reply, message);
    return TRUE;
}

void install_echo(WebKitWebView* view)
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo",
                                                                           nullptr);
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    static bool reported = false;
    if (event != WEBKIT_LOAD_FINISHED || reported) {
        return;
    }
    reported = true;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    report("loaded " + std::to_string(now.tv_sec * 1'000'000'000LL + now.tv_nsec));
    g_unix_fd_add(script_fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), read_script,
                  view);
}

// The probe and the launcher's descriptors are for this process only: the web and network
// processes that WebKit starts neither load the one nor hold the others open.
[[gnu::constructor]] void keep_to_this_process()
{
    add_echo = std::getenv("TAVRELLE_PROBE_ECHO") != nullptr;
    ::unsetenv("TAVRELLE_PROBE_ECHO");
    ::unsetenv("LD_PRELOAD");
    ::fcntl(report_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(script_fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri)
{
    using LoadUri = void (*)(WebKitWebView*, const gchar*);
    static const auto real =
        reinterpret_cast<LoadUri>(::dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
    static bool watching = false;
    if (!watching) {
        watching = true;
        g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
        if (add_echo) {
            install_echo(view);
        }
    }
    real(view, uri);
}
