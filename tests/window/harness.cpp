#include "tests/window/harness.hpp"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/names/names.hpp"
#include "app/shell/main_window_gtk.hpp"
#include "app/shell/translations_dir_gtk.hpp"
#include "tests/support/environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace tavrelle::testing {
namespace {

// Each window test process keeps the page's log in a state folder of its own, set before
// anything reads XDG_STATE_HOME: one test executable's run is then never the previous run that
// another's page shows (the look test compares the page as a first run shows it), and the user's
// own log stays untouched.
struct OwnStateFolder {
    TempDir folder{"window-state"};
    OwnStateFolder() { set_env("XDG_STATE_HOME", folder.path().string()); }
};
const OwnStateFolder own_state_folder;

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

std::string WindowHarness::stored_module_path(std::string_view name) const
{
    const std::string prefix = "/assets/" + std::string(name) + "-";
    for (const PageResource& resource : config_.page_resources) {
        if (resource.path.starts_with(prefix)) {
            return std::string(resource.path);
        }
    }
    return {};
}

WindowHarness::WindowHarness(AppConfig config, WindowOptions options)
    : config_(std::move(config))
    , options_(options)
{
}

WindowHarness::~WindowHarness()
{
    if (navigation_hook_ != 0) {
        g_signal_remove_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW),
                                      navigation_hook_);
    }
    if (window_ != nullptr) {
        // Gone once GTK has dropped the last reference, which may wait for the loop.
        g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        gtk_window_destroy(window_);
        wait_until([this] { return window_ == nullptr; }, options_.timeout);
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
    auto application = create_application(harness->config_, Instances::Separate);
    if (!application) {
        return std::unexpected("application: " + application.error());
    }
    harness->application_ = std::move(*application);
    // The tests run from their own folder, not beside the executable: they read the catalogues
    // the build wrote for it.
    bind_translations(harness->config_.identity.package_name, TAVRELLE_TRANSLATIONS_DIR);
    // The handler answers on this thread, inside the loop's dispatch of the page's message, or
    // later from the loop for a command that waits (on the keyring): noted when it answers.
    CommandHandler noting = [handler = options.handler, self = harness.get()](
                                std::string_view name, Payload payload) -> Outcome {
        Outcome outcome = handler(name, std::move(payload));
        if (auto* deferred = std::get_if<Deferred>(&outcome)) {
            return Deferred{[start = std::move(deferred->start), self,
                             name = std::string(name)](std::function<void(Settled)> answer) {
                start([self, name, answer = std::move(answer)](Settled settled) {
                    answer(std::move(settled));
                    self->answered_calls_.push_back(name);
                });
            }};
        }
        self->answered_calls_.emplace_back(name);
        return outcome;
    };
    const MainWindow main = open_main_window(harness->application_.get(), harness->config_,
                                             std::move(noting), options.notify);
    harness->window_ = main.window;
    harness->view_ = main.view;
    harness->navigation_hook_ =
        g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
                                   note_navigation, harness.get(), nullptr);
    g_signal_connect(main.view, "decide-policy", G_CALLBACK(note_let_through), harness.get());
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

gboolean WindowHarness::note_navigation(GSignalInvocationHint*, guint, const GValue* params,
                                        gpointer self)
{
    auto& harness = *static_cast<WindowHarness*>(self);
    const auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&params[2]));
    if (g_value_get_object(&params[0]) != harness.view_ ||
        type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return TRUE; // stay installed
    }
    auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&params[1]));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(
        webkit_navigation_policy_decision_get_navigation_action(decision)));
    harness.navigations_.push_back({uri != nullptr ? uri : "", false});
    return TRUE;
}

gboolean WindowHarness::note_let_through(WebKitWebView*, WebKitPolicyDecision*,
                                         WebKitPolicyDecisionType type, gpointer self)
{
    auto& harness = *static_cast<WindowHarness*>(self);
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE && !harness.navigations_.empty()) {
        harness.navigations_.back().let_through = true;
    }
    return FALSE; // on to WebKit's default
}

std::expected<void, std::string> WindowHarness::answering() const
{
    if (!stalled_.empty()) {
        return std::unexpected("the window stopped answering earlier: " + stalled_);
    }
    return {};
}

std::expected<void, std::string> WindowHarness::await(const std::function<bool()>& done,
                                                      std::string_view what,
                                                      std::chrono::milliseconds timeout)
{
    if (wait_until(done, timeout)) {
        return {};
    }
    stalled_ = std::string(what) + " within " + std::to_string(timeout.count()) + " ms";
    return std::unexpected(stalled_);
}

std::expected<void, std::string> WindowHarness::wait_for_load(unsigned loads_before)
{
    load_error_.clear();
    if (auto loaded = await([&] { return finished_loads_ > loads_before; },
                            "the page did not finish loading", options_.timeout);
        !loaded) {
        return loaded;
    }
    if (!load_error_.empty()) {
        return std::unexpected("the page failed to load: " + load_error_);
    }
    // WebKit may report the load finished while the document still runs its deferred scripts;
    // the document's own load event comes after them.
    const auto settled = eval("if (document.readyState !== 'complete') {"
                              "  await new Promise((done) => addEventListener('load', done));"
                              "}");
    if (!settled) {
        return std::unexpected("the page did not finish loading: " + settled.error());
    }
    return {};
}

std::expected<std::string, std::string> WindowHarness::eval(std::string_view body)
{
    return eval_within(body, options_.timeout);
}

std::expected<std::string, std::string>
WindowHarness::eval_within(std::string_view body, std::chrono::milliseconds timeout)
{
    if (auto ready = answering(); !ready) {
        return std::unexpected(ready.error());
    }
    auto pending = std::make_shared<PendingEval>();
    webkit_web_view_call_async_javascript_function(
        view_, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        finish_eval, new std::shared_ptr<PendingEval>(pending));
    if (auto settled = await([&] { return pending->done; }, "the script did not settle", timeout);
        !settled) {
        return std::unexpected(settled.error());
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

std::expected<bool, std::string> WindowHarness::wait_in_page(std::string_view condition,
                                                             std::chrono::milliseconds timeout)
{
    // The page's own timer bounds the wait; the harness gives the answer its usual time on top.
    const std::string body = "const holds = () => {" + std::string(condition) +
        "};"
        R"(
        if (holds()) return true;
        return await new Promise((settle) => {
          const events = ['input', 'selectionchange'];
          const check = () => { if (holds()) finish(true); };
          const observer = new MutationObserver(check);
          const timer = setTimeout(() => finish(false), )" +
        std::to_string(timeout.count()) + R"();
          function finish(result) {
            observer.disconnect();
            for (const name of events) document.removeEventListener(name, check, true);
            clearTimeout(timer);
            settle(result);
          }
          observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
          for (const name of events) document.addEventListener(name, check, true);
        });)";
    const auto held = eval_within(body, timeout + options_.timeout);
    if (!held) {
        return std::unexpected(held.error());
    }
    return *held == "true";
}

std::expected<void, std::string> WindowHarness::reload()
{
    if (auto ready = answering(); !ready) {
        return ready;
    }
    const unsigned before = finished_loads_;
    webkit_web_view_reload(view_);
    return wait_for_load(before);
}

std::expected<void, std::string> WindowHarness::load(std::string_view uri)
{
    if (auto ready = answering(); !ready) {
        return ready;
    }
    const unsigned before = finished_loads_;
    webkit_web_view_load_uri(view_, std::string(uri).c_str());
    return wait_for_load(before);
}

std::expected<WindowHarness::Screenshot, std::string>
WindowHarness::screenshot(std::string_view name)
{
    if (auto ready = answering(); !ready) {
        return std::unexpected(ready.error());
    }
    auto pending = std::make_shared<PendingSnapshot>();
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                                 WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr, finish_snapshot,
                                 new std::shared_ptr<PendingSnapshot>(pending));
    if (auto taken = await([&] { return pending->done; }, "no snapshot came", options_.timeout);
        !taken) {
        return std::unexpected(taken.error());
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
    // Wakes the loop once, at the deadline: the bound on a wait that fails.
    bool expired = false;
    const guint bound = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(timeout.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    while (!done() && !expired && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!expired) {
        g_source_remove(bound);
    }
    return done();
}

GObjectPtr<GFileMonitor> watch_file(const std::filesystem::path& path)
{
    const GObjectPtr<GFile> file = adopt(g_file_new_for_path(path.c_str()));
    // The monitor reports on this thread's loop; its dispatch is the wake-up, nothing need
    // listen to it.
    return adopt(g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, nullptr));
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
    const auto fresh = shared_->load(shared_->config().start_url);
    ASSERT_TRUE(fresh.has_value()) << "cannot load a fresh page for the test: " << fresh.error();
}

} // namespace tavrelle::testing
