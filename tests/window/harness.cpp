#include "tests/window/harness.hpp"

#include <cstdlib>
#include <memory>

#include "app/names.hpp"
#include "app/shell/main_window_gtk.hpp"

namespace tavrelle::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct PendingEval {
    bool done = false;
    std::expected<std::string, std::string> result;
};

void finish_eval(GObject* view, GAsyncResult* result, gpointer data)
{
    // The harness may have stopped waiting; the shared state keeps the answer's target alive.
    const std::unique_ptr<std::shared_ptr<PendingEval>> pending(
        static_cast<std::shared_ptr<PendingEval>*>(data));
    GErrorPtr error;
    const auto value = adopt(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(view), result, OutError(error)));
    if (!value) {
        (*pending)->result = std::unexpected(std::string(error ? error->message : "no result"));
    } else {
        const GCharPtr json(jsc_value_to_json(value.get(), 0));
        (*pending)->result = std::string(json ? json.get() : "undefined");
    }
    (*pending)->done = true;
}

struct PendingSnapshot {
    bool done = false;
    GObjectPtr<GdkTexture> texture;
    std::string error;
};

void finish_snapshot(GObject* view, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<std::shared_ptr<PendingSnapshot>> pending(
        static_cast<std::shared_ptr<PendingSnapshot>*>(data));
    GErrorPtr error;
    (*pending)->texture =
        adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, OutError(error)));
    if (error) {
        (*pending)->error = error->message;
    }
    (*pending)->done = true;
}

std::filesystem::path artifact_dir()
{
    const char* dir = std::getenv("TAVRELLE_ARTIFACTS");
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                          : std::filesystem::current_path();
}

} // namespace

WindowHarness::WindowHarness(AppConfig config, WindowOptions options)
    : config_(std::move(config))
    , options_(options)
{
}

WindowHarness::~WindowHarness()
{
    if (window_ != nullptr) {
        gtk_window_destroy(window_);
        spin(std::chrono::milliseconds(50));
    }
}

std::expected<std::unique_ptr<WindowHarness>, std::string>
WindowHarness::open(WindowOptions options)
{
    auto config = build_app_config(PageSource::Embedded);
    if (!config) {
        return std::unexpected("configuration: " + config.error());
    }
    std::unique_ptr<WindowHarness> harness(new WindowHarness(std::move(*config), options));
    auto application = create_application(harness->config_);
    if (!application) {
        return std::unexpected("application: " + application.error());
    }
    harness->application_ = std::move(*application);
    const MainWindow main =
        open_main_window(harness->application_.get(), harness->config_, options.handler);
    harness->window_ = main.window;
    harness->view_ = main.view;
    g_signal_connect(main.view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             ++static_cast<WindowHarness*>(self)->finished_loads_;
                         }
                     }),
                     harness.get());
    g_signal_connect(main.view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* error,
                                    gpointer self) -> gboolean {
                         static_cast<WindowHarness*>(self)->load_error_ =
                             std::string(uri) + ": " + error->message;
                         return FALSE;
                     }),
                     harness.get());
    if (auto loaded = harness->wait_for_load(0); !loaded) {
        return std::unexpected(loaded.error());
    }
    return harness;
}

std::expected<void, std::string> WindowHarness::wait_for_load(unsigned loads_before)
{
    load_error_.clear();
    if (!wait_until([&] { return finished_loads_ > loads_before; }, options_.timeout)) {
        return std::unexpected(std::string("the page did not finish loading in time"));
    }
    if (!load_error_.empty()) {
        return std::unexpected("the page failed to load: " + load_error_);
    }
    return {};
}

std::expected<std::string, std::string> WindowHarness::eval(std::string_view body)
{
    auto pending = std::make_shared<PendingEval>();
    webkit_web_view_call_async_javascript_function(
        view_, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        finish_eval, new std::shared_ptr<PendingEval>(pending));
    if (!wait_until([&] { return pending->done; }, options_.timeout)) {
        return std::unexpected(std::string("the script did not settle in time"));
    }
    return pending->result;
}

std::expected<nlohmann::json, std::string> WindowHarness::eval_json(std::string_view body)
{
    auto text = eval(body);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (*text == "undefined") {
        return nlohmann::json();
    }
    return nlohmann::json::parse(*text);
}

std::expected<void, std::string> WindowHarness::reload()
{
    const unsigned before = finished_loads_;
    webkit_web_view_reload(view_);
    return wait_for_load(before);
}

std::expected<void, std::string> WindowHarness::load(std::string_view uri)
{
    const unsigned before = finished_loads_;
    webkit_web_view_load_uri(view_, std::string(uri).c_str());
    return wait_for_load(before);
}

std::expected<WindowHarness::Screenshot, std::string>
WindowHarness::screenshot(std::string_view name)
{
    auto pending = std::make_shared<PendingSnapshot>();
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, finish_snapshot,
                                 new std::shared_ptr<PendingSnapshot>(pending));
    if (!wait_until([&] { return pending->done; }, options_.timeout)) {
        return std::unexpected(std::string("no snapshot in time"));
    }
    if (!pending->texture) {
        return std::unexpected("no snapshot: " + pending->error);
    }
    std::filesystem::create_directories(artifact_dir());
    const auto path = artifact_dir() / (std::string(name) + ".png");
    if (!gdk_texture_save_to_png(pending->texture.get(), path.c_str())) {
        return std::unexpected("cannot write " + path.native());
    }
    return Screenshot{path, gdk_texture_get_width(pending->texture.get()),
                      gdk_texture_get_height(pending->texture.get())};
}

bool WindowHarness::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // Wakes the loop now and then, so that the deadline is noticed even when nothing happens.
    const guint tick = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(tick);
    return done();
}

void WindowHarness::spin(std::chrono::milliseconds duration)
{
    const auto until = Clock::now() + duration;
    wait_until([&] { return Clock::now() >= until; }, duration + std::chrono::milliseconds(100));
}

WindowHarness* WindowTest::shared_ = nullptr;
std::string WindowTest::open_error_;

WindowOptions& WindowTest::options()
{
    static WindowOptions chosen;
    return chosen;
}

void WindowTest::SetUpTestSuite()
{
    if (shared_ != nullptr || !open_error_.empty()) {
        return;
    }
    auto opened = WindowHarness::open(options());
    if (!opened) {
        open_error_ = opened.error();
        return;
    }
    // Lives until the process ends, shared by every test of the executable.
    shared_ = opened->release();
}

nlohmann::json WindowTest::settle(std::string_view name, std::string_view payload)
{
    const auto result = window().eval_json(
        "try { return { resolved: await window." + std::string(bridge_object_name) + ".invoke(" +
        nlohmann::json(std::string(name)).dump() + ", " + std::string(payload) +
        ") }; } catch (error) { return { rejected: error, type: typeof error }; }");
    if (!result) {
        return {{"eval failed", result.error()}};
    }
    return *result;
}

void WindowTest::SetUp()
{
    ASSERT_NE(shared_, nullptr) << "cannot open the window: " << open_error_;
}

} // namespace tavrelle::testing
