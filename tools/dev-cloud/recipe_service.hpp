#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "options.hpp"

namespace tavrelle::dev_cloud {

struct Reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
};

// What the two recipe endpoints answer, apart from HTTP plumbing, authorization and CORS.
class RecipeService {
public:
    RecipeService(std::string signing_key, std::map<std::string, Misbehaviour> misbehaviours);

    // GET latest: the platform's signed bundle, or {"ok":true,"upToDate":true} when the client
    // already holds the latest version.
    Reply latest(const std::optional<std::string>& platform,
                 const std::optional<std::string>& current_version) const;

    // POST heal: a freshly signed bundle for the platform named in the JSON body, marked with
    // the step that failed.
    Reply heal(std::string_view request_body) const;

private:
    std::optional<Misbehaviour> misbehaviour_of(std::string_view platform) const;

    std::string signing_key_;
    std::map<std::string, Misbehaviour> misbehaviours_;
};

} // namespace tavrelle::dev_cloud
