#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tavrelle {

// The attribute by which the page document loads its entry module from a plain static server.
inline constexpr std::string_view module_source_attribute = R"(src="./main.js")";

// The path a module is stored under: "/assets/", its `name`, "-" and eight URL-safe characters
// taken from the SHA-256 digest of the module, then ".js", so that a changed module gets a new
// name; e.g. "/assets/index-47DEQpj8.js".
std::string hashed_module_path(std::string_view name, std::span<const std::byte, 32> module_sha256);

// The page document with its module attribute pointing at `module_path`. The attribute must
// appear exactly once: anything else means the page no longer loads its module the way the
// build expects, and the build must stop rather than ship a page without its script.
std::expected<std::string, std::string> rewrite_module_source(std::string_view html,
                                                              std::string_view module_path);

} // namespace tavrelle
