// tavrelle-invoke: runs one command through the same dispatch as the window, for scripts and
// tests. Prints exactly one line: {"ok":VALUE} (exit 0), {"error":TEXT} (exit 1), or the
// not-found error (exit 2). Usage errors and payloads that are not JSON exit 64 without a call.
#include <cerrno>
#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/dispatch.hpp"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_not_found = 2;
constexpr int exit_usage = 64;

constexpr std::string_view usage = "usage: tavrelle-invoke NAME [PAYLOAD_JSON | - | --raw]\n"
                                   "  PAYLOAD_JSON  the payload as JSON text (default: null)\n"
                                   "  -             read the JSON payload from standard input\n"
                                   "  --raw         send standard input as a raw byte body\n";

bool read_stdin(std::string& bytes)
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

std::string json_string(std::string_view text)
{
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int print_outcome(std::string_view name, const tavrelle::Outcome& outcome)
{
    if (const auto* success = std::get_if<tavrelle::Success>(&outcome)) {
        std::cout << "{\"ok\":" << success->json << "}\n";
        return exit_ok;
    }
    if (const auto* failure = std::get_if<tavrelle::Failure>(&outcome)) {
        std::cout << "{\"error\":" << json_string(failure->text) << "}\n";
        return exit_failed;
    }
    std::string text = "Command ";
    text += name;
    text += " not found";
    std::cout << "{\"error\":" << json_string(text) << "}\n";
    return exit_not_found;
}

// Tells why the text is not JSON (the parser's message names the position) and gives nothing.
std::optional<nlohmann::json> parse_payload(std::string_view text)
{
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        std::cerr << "tavrelle-invoke: the payload is not valid JSON: " << error.what() << '\n';
        return std::nullopt;
    }
}

tavrelle::RawBody raw_body(const std::string& bytes)
{
    const auto* first = reinterpret_cast<const std::byte*>(bytes.data());
    return tavrelle::RawBody{{first, first + bytes.size()}};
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
    if ((source == "--raw" || source == "-") && !read_stdin(input)) {
        std::cerr << "tavrelle-invoke: cannot read standard input\n";
        return exit_usage;
    }
    if (source == "--raw") {
        return print_outcome(name, tavrelle::dispatch(name, raw_body(input)));
    }
    std::optional<nlohmann::json> json = parse_payload(source == "-" ? input : source);
    if (!json) {
        return exit_usage;
    }
    return print_outcome(name, tavrelle::dispatch(name, std::move(*json)));
}
