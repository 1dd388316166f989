#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace tavrelle::dev_cloud {

// Ways the service can be told to misbehave for one platform, so that tests can show how the
// page copes with a cloud that is wrong.
enum class Misbehaviour {
    Unsigned,       // the bundle carries no signature
    WrongAlgorithm, // the bundle declares an algorithm other than "hmac-sha256"
    Status500,      // the latest endpoint answers 500 with a JSON body
    NotJson,        // the latest endpoint answers 200 with a body that is not JSON
};

struct CloudOptions {
    std::uint16_t port = 3000; // 0 picks a free port
    std::optional<std::string> token;
    std::optional<std::filesystem::path> signing_key_file;
    std::optional<std::filesystem::path> request_log;
    std::map<std::string, Misbehaviour> misbehaviours; // by platform key
    std::chrono::milliseconds slow{0};
    bool help = false;
};

// Reads the command line (without the program name). The error text names the offending
// argument; nothing is read from the environment here.
std::expected<CloudOptions, std::string> parse_options(std::span<const char* const> args);

// The usage text that --help prints.
std::string usage_text();

} // namespace tavrelle::dev_cloud
