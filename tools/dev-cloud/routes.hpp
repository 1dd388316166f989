#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <httplib.h>

#include "recipe_service.hpp"
#include "request_log.hpp"
#include "stop_latch.hpp"

namespace tavrelle::dev_cloud {

struct ServiceSetup {
    RecipeService recipes;
    std::optional<std::string> token; // required bearer token, if any
    std::chrono::milliseconds slow{0};
    RequestLog* request_log = nullptr; // only when asked for
    StopLatch& stopping;               // ends slow replies early when the service stops
};

// Serves the recipe endpoints on `server`: request log, CORS for the allowed origins (also on
// refusals, so the page can read them), preflight answers, the body size and bearer checks,
// then the service.
void install_routes(httplib::Server& server, const ServiceSetup& setup);

} // namespace tavrelle::dev_cloud
