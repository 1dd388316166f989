/*
 * Turns command-line arguments into CloudOptions by table lookup. parse_options walks the
 * arguments, looks up each name other than the help flags in kValueOptions and hands the argument
 * after it to that entry's setter, which stores it or returns an error text. The first error ends
 * the walk and is returned in place of the options. Repeating an option is allowed, and the later
 * value replaces the earlier one.
 */
#include "options.hpp"

#include <array>
#include <charconv>
#include <limits>
#include <string_view>

#include "platforms.hpp"

namespace tavrelle::dev_cloud {

namespace {

using Setter = std::expected<void, std::string> (*)(CloudOptions&, std::string_view);

// Ties an option's name to the function that stores its value. A setter needs no captured state,
// so a plain function pointer is enough and the table can be constexpr.
struct ValueOption {
    std::string_view name;
    Setter set;
};

// Accepts decimal digits only: from_chars takes no leading space or plus sign, and none of a minus
// sign for an unsigned type. The whole text must be consumed, so "80x" fails because stop lies
// before end. Text too large for 64 bits fails through error, and a smaller number above max
// through the last comparison.
std::expected<std::uint64_t, std::string> whole_number(std::string_view option,
                                                       std::string_view text, std::uint64_t max)
{
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value > max) {
        return std::unexpected(std::string(option) + " expects a whole number from 0 to " +
                               std::to_string(max) + ", got \"" + std::string(text) + "\"");
    }
    return value;
}

std::expected<void, std::string> set_port(CloudOptions& options, std::string_view text)
{
    const auto port = whole_number("--port", text, std::numeric_limits<std::uint16_t>::max());
    if (!port) {
        return std::unexpected(port.error());
    }
    // The cast cannot lose bits, because whole_number has already refused anything above 65535.
    options.port = static_cast<std::uint16_t>(*port);
    return {};
}

std::expected<void, std::string> set_slow(CloudOptions& options, std::string_view text)
{
    // An hour is far beyond any client timeout; a larger delay would only hang the test.
    const auto ms = whole_number("--slow-ms", text, 3'600'000);
    if (!ms) {
        return std::unexpected(ms.error());
    }
    options.slow = std::chrono::milliseconds(*ms);
    return {};
}

std::expected<void, std::string> set_token(CloudOptions& options, std::string_view text)
{
    if (text.empty()) {
        return std::unexpected(std::string("--token expects a non-empty token"));
    }
    options.token = std::string(text);
    return {};
}

std::expected<void, std::string> set_signing_key_file(CloudOptions& options, std::string_view text)
{
    options.signing_key_file = std::filesystem::path(text);
    return {};
}

std::expected<void, std::string> set_request_log(CloudOptions& options, std::string_view text)
{
    options.request_log = std::filesystem::path(text);
    return {};
}

// The kind is a template argument, so each instantiation has the plain Setter signature and fits
// the table.
template <Misbehaviour kind>
std::expected<void, std::string> set_misbehaviour(CloudOptions& options, std::string_view platform)
{
    // The names in the message are spelled out rather than built from kPlatforms, so a new
    // platform has to be added here too.
    if (!is_known_platform(platform)) {
        return std::unexpected("unknown platform \"" + std::string(platform) +
                               "\" (expected douyin, xiaohongshu, channels or bilibili)");
    }
    // The map holds one kind per platform: "--unsigned douyin --not-json douyin" leaves only
    // NotJson for douyin.
    options.misbehaviours[std::string(platform)] = kind;
    return {};
}

// The size must match the number of entries. A spare slot would have an empty name and a null
// setter, which an empty argument would then find and call.
constexpr std::array<ValueOption, 9> kValueOptions{{
    {"--port", set_port},
    {"--token", set_token},
    {"--signing-key-file", set_signing_key_file},
    {"--log-requests", set_request_log},
    {"--unsigned", set_misbehaviour<Misbehaviour::Unsigned>},
    {"--wrong-algorithm", set_misbehaviour<Misbehaviour::WrongAlgorithm>},
    {"--status-500", set_misbehaviour<Misbehaviour::Status500>},
    {"--not-json", set_misbehaviour<Misbehaviour::NotJson>},
    {"--slow-ms", set_slow},
}};

const ValueOption* find_value_option(std::string_view name)
{
    for (const ValueOption& option : kValueOptions) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

std::expected<CloudOptions, std::string> parse_options(std::span<const char* const> args)
{
    CloudOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after the help flag, so "--help --bogus" still ends in an error.
            options.help = true;
            continue;
        }
        const ValueOption* option = find_value_option(arg);
        if (option == nullptr) {
            return std::unexpected("unknown option \"" + std::string(arg) + "\"");
        }
        // Checked before the index moves on, so that args[++i] below stays in range.
        if (i + 1 == args.size()) {
            return std::unexpected(std::string(arg) + " needs a value");
        }
        // The increment consumes the value, which is taken as it stands even if it looks like an
        // option.
        if (auto set = option->set(options, args[++i]); !set) {
            return std::unexpected(set.error());
        }
    }
    return options;
}

// Written by hand, apart from kValueOptions and the default port in CloudOptions, so a change to
// either has to be repeated here.
std::string usage_text()
{
    return "usage: tavrelle-dev-cloud [options]\n"
           "Serves signed sample recipe bundles on 127.0.0.1 for development and tests.\n"
           "\n"
           "  --port N                listen on port N (default 3000; 0 picks a free port)\n"
           "  --token T               require \"Authorization: Bearer T\" (or set "
           "TAVRELLE_DEV_CLOUD_TOKEN)\n"
           "  --signing-key-file F    sign with the key in F (or set "
           "TAVRELLE_DEV_CLOUD_SIGNING_KEY;\n"
           "                          without either a random key is made for this run)\n"
           "  --log-requests F        append one JSON line per request to F (never the token)\n"
           "  --unsigned P            send platform P's bundle without a signature\n"
           "  --wrong-algorithm P     label platform P's bundle with another algorithm\n"
           "  --status-500 P          answer platform P's latest request with status 500\n"
           "  --not-json P            answer platform P's latest request with a body that is not "
           "JSON\n"
           "  --slow-ms N             wait N ms before answering each recipe request\n"
           "\n"
           "The first line on standard output names the address the service listens on.\n";
}

} // namespace tavrelle::dev_cloud
