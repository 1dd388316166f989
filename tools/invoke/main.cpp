// tavrelle-invoke: runs one call on the same road as the window's bridge (route_call, then
// reply_envelope), for scripts and tests. Prints exactly one line: {"ok":VALUE} (exit 0),
// {"error":TEXT} (exit 1, also for a shell command, which is refused as in the window), or the
// not-found error (exit 2). Usage errors, payloads that are not JSON or that the JSON reader
// cannot hold, and more than 64 MiB on standard input exit 64 without a call, with one line on
// standard error.
#include <cerrno>
#include <cstddef>
#include <expected>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/calls/acl.hpp"
#include "app/calls/dispatch.hpp"
#include "app/calls/payload_json.hpp"
#include "app/calls/reply_envelope.hpp"
#include "base/read_whole.hpp"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_not_found = 2;
constexpr int exit_usage = 64;

// Standard input is held whole in memory and then parsed, which takes several times as much
// again; past this a payload is refused rather than left to exhaust the machine.
constexpr std::size_t max_input_bytes = std::size_t{64} << 20U;

constexpr std::string_view usage = "usage: tavrelle-invoke NAME [PAYLOAD_JSON | - | --raw]\n"
                                   "  PAYLOAD_JSON  the payload as JSON text (default: null)\n"
                                   "  -             read the JSON payload from standard input\n"
                                   "  --raw         send standard input as a raw byte body\n";

// Standard input whole, or why it cannot be had.
std::expected<std::string, std::string_view> read_stdin()
{
    auto bytes = tavrelle::read_all(STDIN_FILENO, max_input_bytes);
    if (bytes) {
        return std::move(*bytes);
    }
    if (bytes.error() == EFBIG) {
        return std::unexpected("standard input holds more than 64 MiB");
    }
    return std::unexpected("cannot read standard input");
}

// Tells why the text cannot be a payload and gives nothing.
std::optional<nlohmann::json> parse_payload(std::string_view text)
{
    try {
        auto json = tavrelle::read_payload_json(text);
        if (json) {
            return std::move(*json);
        }
        std::cerr << "tavrelle-invoke: " << json.error() << '\n';
    } catch (const std::bad_alloc&) {
        std::cerr << "tavrelle-invoke: the payload does not fit in memory\n";
    }
    return std::nullopt;
}

tavrelle::RawBody raw_body(const std::string& bytes)
{
    const auto* first = reinterpret_cast<const std::byte*>(bytes.data());
    return tavrelle::RawBody{{first, first + bytes.size()}};
}

int answer(std::string_view name, tavrelle::Payload payload)
{
    const tavrelle::RoutedCall call =
        tavrelle::route_call(tavrelle::dispatch, name, std::move(payload));
    std::cout << tavrelle::reply_envelope(call.reply) << '\n';
    if (call.route == tavrelle::CallRoute::unknown) {
        return exit_not_found;
    }
    return call.reply ? exit_ok : exit_failed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << usage;
        return exit_usage;
    }
    const std::string_view name = argv[1];
    const std::string_view source = argc == 3 ? argv[2] : "null";

    std::string input;
    if (source == "--raw" || source == "-") {
        auto read = read_stdin();
        if (!read) {
            std::cerr << "tavrelle-invoke: " << read.error() << '\n';
            return exit_usage;
        }
        input = std::move(*read);
    }
    if (source == "--raw") {
        return answer(name, raw_body(input));
    }
    std::optional<nlohmann::json> json = parse_payload(source == "-" ? input : source);
    if (!json) {
        return exit_usage;
    }
    return answer(name, std::move(*json));
}
