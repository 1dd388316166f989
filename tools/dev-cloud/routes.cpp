/*
 * Connects the HTTP server to RecipeService. Each request first goes through before_routing, which
 * logs it, sets the CORS headers and may answer it at once; only requests it leaves unhandled
 * reach the endpoint handlers. Those wait out the configured delay, call the service and copy its
 * Reply into the response. The error handler gives a JSON body to failures that have none.
 */
#include "routes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "service_limits.hpp"

namespace tavrelle::dev_cloud {

namespace {

constexpr const char* kLatestPath = "/api/local-assistant/recipes/latest";
constexpr const char* kHealPath = "/api/local-assistant/recipes/heal";

using Outcome = httplib::Server::HandlerResponse;

// Keeps an absent header apart from an empty one, which get_header_value alone would both return
// as an empty string.
std::optional<std::string> header_of(const httplib::Request& request, const char* name)
{
    return request.has_header(name) ? std::optional(request.get_header_value(name)) : std::nullopt;
}

std::optional<std::string> param_of(const httplib::Request& request, const char* name)
{
    return request.has_param(name) ? std::optional(request.get_param_value(name)) : std::nullopt;
}

// Takes the query from the request target as it was sent, before parameters are decoded:
// "/a?x=%20" gives "x=%20". The view points into the request and must not outlive it.
std::string_view raw_query(const httplib::Request& request)
{
    const std::string_view target = request.target;
    const auto mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

void send(httplib::Response& response, const Reply& reply)
{
    response.status = reply.status;
    response.set_content(reply.body, reply.content_type.c_str());
}

void send_error(httplib::Response& response, int status, const char* error)
{
    send(response,
         {status, "application/json", nlohmann::json{{"ok", false}, {"error", error}}.dump()});
}

// Bodies are refused from their headers alone, before a byte of them is read. The length is
// read as the library reads it when it takes in the body. A body of unknown length could only be
// bounded while it is read, and the page never sends one.
std::optional<std::pair<int, const char*>> body_refusal(const httplib::Request& request)
{
    if (request.has_header("Transfer-Encoding")) {
        return std::pair(411, "a request body needs a Content-Length");
    }
    // A missing Content-Length reads as 0, so a GET without a body passes. Exactly 1048576 bytes
    // are accepted and 1048577 are refused.
    if (request.get_header_value<std::uint64_t>("Content-Length") > kBodyLimitBytes) {
        return std::pair(413, "the request body is larger than 1 MiB");
    }
    return std::nullopt;
}

// Returns whether the origin may read replies, after marking the response accordingly.
bool admit_origin(const httplib::Request& request, httplib::Response& response)
{
    // Set even when the origin is refused or absent, because the reply differs by origin and a
    // cache must not hand one origin's copy to another.
    response.set_header("Vary", "Origin");
    const auto origin = header_of(request, "Origin");
    // Returning false does not reject the request. It is still served, but without the header that
    // lets a browser page read the reply.
    if (!origin || !is_allowed_origin(*origin)) {
        return false;
    }
    response.set_header("Access-Control-Allow-Origin", *origin);
    return true;
}

void answer_preflight(bool origin_allowed, httplib::Response& response)
{
    // A refused origin also gets 204, but without these headers the browser will not go on to send
    // the real request.
    if (origin_allowed) {
        response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
        response.set_header("Access-Control-Max-Age", "600");
    }
    response.status = 204;
}

Outcome before_routing(const ServiceSetup& setup, const httplib::Request& request,
                       httplib::Response& response)
{
    // Compared first because the log line records the result. Logging precedes each early return
    // below, so preflights and refused requests are logged too.
    const Authorization authorization =
        check_authorization(setup.token, header_of(request, "Authorization"));
    if (setup.request_log != nullptr) {
        setup.request_log->record(request.method, request.path, raw_query(request), authorization);
    }
    const bool origin_allowed = admit_origin(request, response);
    // Browsers send preflights without credentials, so they are answered before the token check.
    if (request.method == "OPTIONS") {
        answer_preflight(origin_allowed, response);
        return Outcome::Handled;
    }
    // This comes before the token check, so an oversized request without a valid token gets 413
    // and not 401.
    if (const auto refusal = body_refusal(request)) {
        send_error(response, refusal->first, refusal->second);
        return Outcome::Handled;
    }
    if (!is_admitted(setup.token, authorization)) {
        response.set_header("WWW-Authenticate", "Bearer");
        send_error(response, 401, "a valid bearer token is required");
        return Outcome::Handled;
    }
    // Unhandled lets the library go on to read the body and look for a matching route.
    return Outcome::Unhandled;
}

// Called only from the two endpoint handlers, so preflights, refusals and unknown paths are not
// delayed. The latch ends the wait early when it is triggered.
void pause(const ServiceSetup& setup)
{
    if (setup.slow.count() > 0) {
        setup.stopping.wait_for(setup.slow);
    }
}

} // namespace

// The handlers keep a reference to setup, not a copy, so it must outlive the server's use of them.
void install_routes(httplib::Server& server, const ServiceSetup& setup)
{
    server.set_pre_routing_handler(
        [&setup](const httplib::Request& request, httplib::Response& response) {
            return before_routing(setup, request, response);
        });
    server.Get(kLatestPath, [&setup](const httplib::Request& request, httplib::Response& response) {
        pause(setup);
        send(response,
             setup.recipes.latest(param_of(request, "platform"),
                                  param_of(request, "currentVersion")));
    });
    server.Post(kHealPath, [&setup](const httplib::Request& request, httplib::Response& response) {
        pause(setup);
        send(response, setup.recipes.heal(request.body));
    });
    // Only replies that have no body of their own (an unknown path or method) get this one.
    server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
            // Leaves bodies written by send alone, such as the simulated 500 from latest or a 401
            // from before_routing.
            if (!response.body.empty()) {
                return Outcome::Unhandled;
            }
            // Passes the current status back in, so only the body and content type change.
            send_error(response, response.status,
                       response.status == 404 ? "no such endpoint" : "the request was not served");
            return Outcome::Handled;
        }));
}

} // namespace tavrelle::dev_cloud
