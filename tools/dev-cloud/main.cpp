// tavrelle-dev-cloud: a stand-in for the cloud recipe service on 127.0.0.1, for development and
// tests. It serves signed sample bundles, checks an optional bearer token and can misbehave on
// request.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <httplib.h>
#include <sys/socket.h>

#include "options.hpp"
#include "routes.hpp"
#include "secrets.hpp"
#include "service_limits.hpp"
#include "stop_latch.hpp"
#include "stop_signals.hpp"

namespace {

using namespace tavrelle::dev_cloud;

constexpr const char* kHost = "127.0.0.1";
// After a stop signal, what clients still connected get before the process ends without them:
// more than the longest read or write a request may take, so that normally nobody is cut off.
constexpr std::chrono::milliseconds kStopGrace{3000};
constexpr int kListenBacklog = 64;

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

int fail(const std::string& message, int status)
{
    std::cerr << "tavrelle-dev-cloud: " << message << '\n';
    return status;
}

int bind_server(httplib::Server& server, std::uint16_t port)
{
    // The library's default adds SO_REUSEPORT, which would let a second service share a busy
    // port silently; restarting on a port in TIME_WAIT only needs SO_REUSEADDR.
    socket_t listening = INVALID_SOCKET;
    server.set_socket_options([&listening](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = socket;
    });
    const int bound =
        port == 0 ? server.bind_to_any_port(kHost) : (server.bind_to_port(kHost, port) ? port : -1);
    // The library listens with a backlog of five: a burst of connections beyond that waits a
    // second or more for the client's SYN to be retried. Listening again only sets the backlog.
    // It stays short, so that a flood of idle connections is turned away by the kernel instead
    // of queueing, a second each, ahead of the requests that come after it.
    if (bound >= 0) {
        ::listen(listening, kListenBacklog);
    }
    return bound;
}

int serve(const CloudOptions& options, const Secrets& secrets)
{
    std::optional<RequestLog> request_log;
    if (options.request_log) {
        auto opened = RequestLog::open(*options.request_log);
        if (!opened) {
            return fail(opened.error(), 1);
        }
        request_log.emplace(std::move(*opened));
    }
    StopLatch stopping;
    const ServiceSetup setup{RecipeService(secrets.signing_key, options.misbehaviours),
                             secrets.token, options.slow, request_log ? &*request_log : nullptr,
                             stopping};

    httplib::Server server;
    apply_service_limits(server);
    const StopSignals stop_signals(
        [&server, &stopping] {
            server.stop();
            stopping.trigger();
        },
        kStopGrace);
    install_routes(server, setup);
    const int port = bind_server(server, options.port);
    if (port < 0) {
        return fail("cannot listen on " + std::string(kHost) + ":" + std::to_string(options.port),
                    1);
    }
    // The loopback host by name: the form the page shows as its default API base.
    std::cout << "tavrelle-dev-cloud listening on http://localhost:" << port << std::endl;
    if (secrets.signing_key_generated) {
        std::cerr << "tavrelle-dev-cloud: no signing key given (TAVRELLE_DEV_CLOUD_SIGNING_KEY or "
                     "--signing-key-file); signing with a random key for this run\n";
    }
    return server.listen_after_bind() ? 0 : fail("the server stopped with an error", 1);
}

} // namespace

int main(int argc, char** argv)
{
    const auto options =
        parse_options({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
    if (!options) {
        std::cerr << "tavrelle-dev-cloud: " << options.error() << "\n\n" << usage_text();
        return 64;
    }
    if (options->help) {
        std::cout << usage_text();
        return 0;
    }
    const auto secrets = resolve_secrets(*options, environment("TAVRELLE_DEV_CLOUD_TOKEN"),
                                         environment("TAVRELLE_DEV_CLOUD_SIGNING_KEY"));
    if (!secrets) {
        return fail(secrets.error(), 1);
    }
    return serve(*options, *secrets);
}
