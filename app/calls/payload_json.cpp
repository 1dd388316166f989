#include "app/calls/payload_json.hpp"

namespace tavrelle {

std::expected<nlohmann::json, std::string> read_payload_json(std::string_view text)
{
    // The reader takes a NUL byte for the end of its input, so it would accept "{}" followed by
    // anything; a raw NUL is never JSON.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return std::unexpected("the payload is not valid JSON: a NUL byte at offset " +
                               std::to_string(nul));
    }
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        return std::unexpected(std::string("the payload is not valid JSON: ") + error.what());
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string("the payload cannot be represented: ") + error.what());
    }
}

} // namespace tavrelle
