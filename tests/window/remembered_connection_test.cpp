// A connection remembered in the real window: the token goes into the session's Secret Service
// (an unlocked gnome-keyring, see with_keyring), the API base into the settings file, and the
// next launch of the application syncs all four platforms with them before anyone touches it.
// Run under a virtual display and a private session bus (see CMakeLists.txt).
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/desktop/desktop_services.hpp"
#include "app/shell/glib_ptr.hpp"
#include "app/shell/secret_store_gtk.hpp"
#include "cloud_process.hpp"
#include "tests/support/subprocess.hpp"
#include "tests/support/temp_home.hpp"
#include "tests/support/test_files.hpp"
#include "tests/window/panel_test.hpp"

namespace tavrelle::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kRememberedToken = "remembered-token-5c2e";
constexpr const char* kSchema = "cn.tavrelle.desktop.assistant";

// Where the settings go: the test's own XDG_CONFIG_HOME, never the user's.
std::filesystem::path config_home()
{
    const char* folder = std::getenv("XDG_CONFIG_HOME");
    return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

std::filesystem::path settings_path()
{
    return config_home() / kSchema / "settings.json";
}

// The launched application, ended with SIGTERM at the end of the test, and killed should it
// outlive a generous grace.
class Launch {
public:
    explicit Launch(const std::filesystem::path& err)
        : process_(start_process(TAVRELLE_APP_EXECUTABLE, err))
    {
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;
    ~Launch() { (void)process_.stop(SIGTERM, 30s); }

private:
    ChildProcess process_;
};

// gnome-keyring's D-Bus methods on the session bus, called as a desktop's own tools do.
std::expected<void, std::string> call_keyring(const char* path, const char* interface,
                                              const char* method, GVariant* parameters,
                                              GVariant** answer_out = nullptr)
{
    GErrorPtr error;
    const GObjectPtr<GDBusConnection> bus =
        adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, OutError(error)));
    if (!bus) {
        return std::unexpected(std::string(error->message));
    }
    GVariant* answer = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.secrets", path, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, OutError(error));
    if (answer == nullptr) {
        return std::unexpected(std::string(method) + ": " + error->message);
    }
    if (answer_out != nullptr) {
        *answer_out = answer;
    } else {
        g_variant_unref(answer);
    }
    return {};
}

constexpr const char* kLoginKeyring = "/org/freedesktop/secrets/collection/login";

// Locks the login keyring, as the screen lock or `secret-tool lock` does.
std::expected<void, std::string> lock_login_keyring()
{
    const std::array<const char*, 2> paths{kLoginKeyring, nullptr};
    return call_keyring("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                        g_variant_new("(^ao)", paths.data()));
}

// Unlocks it with the password with_keyring made it with, as logging in does: without a prompt.
std::expected<void, std::string> unlock_login_keyring()
{
    GVariant* opened = nullptr;
    if (auto session = call_keyring(
            "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
            g_variant_new("(sv)", "plain", g_variant_new_string("")), &opened);
        !session) {
        return session;
    }
    const char* session_path = nullptr;
    g_variant_get_child(opened, 1, "&o", &session_path);
    constexpr std::string_view password = "test-keyring-password";
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session_path, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
        "text/plain");
    auto unlocked = call_keyring(
        "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
        "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", kLoginKeyring, secret));
    g_variant_unref(opened);
    return unlocked;
}

class RememberedConnectionTest : public PanelTest {
protected:
    // Nothing remembered from an earlier test or run may start the fresh page.
    void SetUp() override
    {
        ASSERT_FALSE(config_home().empty())
            << "run with XDG_CONFIG_HOME set to a folder of the test";
        std::filesystem::remove_all(config_home() / kSchema);
        const auto cleared = clear(libsecret_store());
        ASSERT_TRUE(cleared.has_value()) << "the keyring did not answer";
        ASSERT_TRUE(*cleared) << cleared->error().detail;
        PanelTest::SetUp();
    }

    // The store's answer to `ask`, once the main loop has brought it (within 20 s), or nullopt.
    template <typename T>
    static std::optional<SecretResult<T>> answer_of(const std::function<void(SecretAnswer<T>)>& ask)
    {
        // Shared with the store: an answer after the wait has given up finds it still there.
        const auto answer = std::make_shared<std::optional<SecretResult<T>>>();
        ask([answer](SecretResult<T> result) { *answer = std::move(result); });
        window().wait_until([&] { return answer->has_value(); }, 20s);
        return *answer;
    }

    static std::optional<SecretResult<std::optional<std::string>>> lookup(const SecretStore& store)
    {
        return answer_of<std::optional<std::string>>(store.lookup);
    }

    static std::optional<SecretResult<void>> keep(const SecretStore& store,
                                                  const std::string& token)
    {
        return answer_of<void>(
            [&](SecretAnswer<void> done) { store.store(token, std::move(done)); });
    }

    static std::optional<SecretResult<void>> clear(const SecretStore& store)
    {
        return answer_of<void>(store.clear);
    }

    // Whether the handler has answered the page's call `name` since it had answered `since`.
    static bool answered_since(std::size_t since, std::string_view name)
    {
        const std::vector<std::string>& calls = window().answered_calls();
        return std::find(calls.begin() + static_cast<std::ptrdiff_t>(since), calls.end(), name) !=
            calls.end();
    }

    // What secret-tool finds under the application's schema.
    std::string secret_tool_search() const
    {
        return run_process(TAVRELLE_SECRET_TOOL, {"search", "--all", "xdg:schema", kSchema}, "",
                           temp.base())
            .out;
    }

    TempHome temp;
};

TEST_F(RememberedConnectionTest, TheSecretStoreKeepsTheTokenUnderTheApplicationSchema)
{
    using Found = SecretResult<std::optional<std::string>>;
    const SecretStore store = libsecret_store();
    EXPECT_EQ(lookup(store), std::optional(Found(std::nullopt)));
    ASSERT_EQ(keep(store, "first"), SecretResult<void>());
    ASSERT_EQ(keep(store, "second"), SecretResult<void>()) << "storing again replaces";
    EXPECT_EQ(lookup(store), std::optional(Found(std::optional<std::string>("second"))));
    const std::string found = secret_tool_search();
    EXPECT_NE(found.find("secret = second"), std::string::npos) << found;
    EXPECT_EQ(found.find("secret = first"), std::string::npos) << found;
    ASSERT_EQ(clear(store), SecretResult<void>());
    EXPECT_EQ(lookup(store), std::optional(Found(std::nullopt)));
    EXPECT_EQ(clear(store), SecretResult<void>()) << "clearing nothing succeeds";
}

TEST_F(RememberedConnectionTest, ALockedKeyringIsToldAsLockedNotAsMissing)
{
    const SecretStore store = libsecret_store();
    ASSERT_EQ(keep(store, kRememberedToken), SecretResult<void>());
    const auto locked = lock_login_keyring();
    ASSERT_TRUE(locked) << locked.error();
    // This session has no prompter, so each unlock prompt ends dismissed, as when the user
    // cancels it; libsecret answers the lookup and the clear as if nothing were kept.
    const auto found = lookup(store);
    const auto stored = keep(store, "another");
    const auto cleared = clear(store);
    const auto unlocked = unlock_login_keyring();
    ASSERT_TRUE(unlocked) << unlocked.error();
    for (const auto& [what, problem] :
         {std::pair{"lookup", found && !*found ? found->error() : SecretProblem{}},
          std::pair{"store", stored && !*stored ? stored->error() : SecretProblem{}},
          std::pair{"clear", cleared && !*cleared ? cleared->error() : SecretProblem{}}}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(problem.fault, SecretFault::locked);
        EXPECT_FALSE(problem.detail.empty());
    }
    EXPECT_TRUE(found && !*found && found->error().detail.starts_with(kLoginKeyring))
        << "the detail names the locked item";
    // Unlocked, the token is there as it was.
    EXPECT_EQ(lookup(store),
              std::optional(SecretResult<std::optional<std::string>>(
                  std::optional<std::string>(kRememberedToken))));
}

TEST_F(RememberedConnectionTest, ARememberedConnectionSyncsAtTheNextLaunchWithoutInput)
{
    CloudProcess cloud({"--port", "0", "--log-requests", (temp.base() / "requests.jsonl").string()},
                       {{"TAVRELLE_DEV_CLOUD_TOKEN", kRememberedToken},
                        {"TAVRELLE_DEV_CLOUD_SIGNING_KEY", "remember-key"}},
                       temp.base());
    ASSERT_GT(cloud.port(), 0) << cloud.error_output();
    const std::string base = "http://localhost:" + std::to_string(cloud.port());

    page("document.getElementById('api-base-input').value = " + json(base).dump() +
         ";"
         "document.getElementById('token-input').value = " +
         json(kRememberedToken).dump() +
         ";"
         "const box = document.getElementById('remember-connection');"
         "box.checked = true; box.dispatchEvent(new Event('change'));"
         "document.getElementById('btn-start').click(); return true;");
    ASSERT_EQ(log_lines(5).size(), 5u);
    ASSERT_TRUE(window().wait_until([] { return std::filesystem::exists(settings_path()); }, 10s));
    const std::string settings = read_file_or_empty(settings_path());
    EXPECT_EQ(json::parse(settings),
              json({{"rememberConnection", true}, {"apiBaseUrl", base}, {"tokenKept", true}}));
    EXPECT_EQ(settings.find(kRememberedToken), std::string::npos)
        << "the token stays out of the settings";
    EXPECT_NE(secret_tool_search().find(std::string("secret = ") + kRememberedToken),
              std::string::npos);

    // The next launch: a new process of the application, which no one touches.
    page("document.getElementById('btn-stop').click(); return true;");
    const auto requests = [&] {
        std::vector<json> gets;
        std::istringstream lines(read_file_or_empty(temp.base() / "requests.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            const json request = json::parse(line);
            if (request["method"] == "GET") {
                gets.push_back(request);
            }
        }
        return gets;
    };
    ASSERT_EQ(requests().size(), 4u);
    // The cloud, another process, writes what the relaunched app asks of it.
    const auto requests_written = watch_file(temp.base() / "requests.jsonl");
    const Launch launch(temp.base() / "app-stderr.txt");
    ASSERT_TRUE(window().wait_until([&] { return requests().size() >= 8; }, 60s))
        << "the relaunched app synced " << requests().size() - 4
        << " platforms; its errors: " << read_file_or_empty(temp.base() / "app-stderr.txt");
    const std::vector<json> gets = requests();
    for (std::size_t i = 4; i < 8; ++i) {
        EXPECT_EQ(gets[i]["authorization"], "matched") << gets[i].dump();
    }
    EXPECT_EQ(read_file_or_empty(temp.base() / "app-stderr.txt").find(kRememberedToken),
              std::string::npos);
    for (const char* platform : {"douyin", "xiaohongshu", "channels", "bilibili"}) {
        EXPECT_TRUE(std::filesystem::exists(temp.workspace_root() / "_recipes" /
                                            (std::string(platform) + ".json")))
            << platform;
    }
}

TEST_F(RememberedConnectionTest, ClearingTheBoxForgetsSettingsAndToken)
{
    page("document.getElementById('token-input').value = " + json(kRememberedToken).dump() +
         ";"
         "const box = document.getElementById('remember-connection');"
         "box.checked = true; box.dispatchEvent(new Event('change'));"
         "document.getElementById('btn-start').click(); return true;");
    ASSERT_TRUE(window().wait_until([] { return std::filesystem::exists(settings_path()); }, 10s));
    page("const box = document.getElementById('remember-connection');"
         "box.checked = false; box.dispatchEvent(new Event('change')); return true;");
    EXPECT_TRUE(window().wait_until([] { return !std::filesystem::exists(settings_path()); }, 10s));
    EXPECT_TRUE(window().wait_until([&] { return secret_tool_search().empty(); }, 10s));
    page("document.getElementById('btn-stop').click(); return true;");
}

TEST_F(RememberedConnectionTest, ClosingWhileTheDaemonRunsKeepsItSyncingBehindAHiddenWindow)
{
    GtkWindow* main_window = window().window();
    const auto visible = [&] { return gtk_widget_get_visible(GTK_WIDGET(main_window)) != FALSE; };
    // The shell closes to the background once the page has told it that the daemon runs.
    std::size_t since = window().answered_calls().size();
    page("document.getElementById('btn-start').click(); return true;");
    window().wait_until([&] { return answered_since(since, "set_daemon_running"); }, 10s);
    gtk_window_close(main_window);
    window().wait_until([&] { return !visible(); }, 5s);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(main_window)));
    EXPECT_EQ(page("return document.getElementById('status-badge').textContent;"), "运行中")
        << "the page and its daemon live on";
    // What a second launch does: the running instance presents its one window again.
    EXPECT_EQ(gtk_application_get_active_window(window().application()), main_window);
    gtk_window_present(main_window);
    window().wait_until(visible, 5s);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main_window)));

    // Stopped, closing is a close again; the window is kept open here for the harness.
    since = window().answered_calls().size();
    page("document.getElementById('btn-stop').click(); return true;");
    window().wait_until([&] { return answered_since(since, "set_daemon_running"); }, 10s);
    bool closed_by_default = false;
    const gulong probe = g_signal_connect_after(
        main_window, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer seen) -> gboolean {
            *static_cast<bool*>(seen) = true;
            return TRUE; // keep the harness's window
        }),
        &closed_by_default);
    gtk_window_close(main_window);
    window().wait_until([&] { return closed_by_default; }, 5s);
    g_signal_handler_disconnect(main_window, probe);
    EXPECT_TRUE(closed_by_default) << "with the daemon stopped the close went on";
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(main_window)));
}

} // namespace
} // namespace tavrelle::testing
