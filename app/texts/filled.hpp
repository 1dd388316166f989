#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace tavrelle {

// `format` with each {name} of `values` replaced by its value; other braces stay. A value is not
// read again, so a cloud's text that holds braces stays as it came.
std::string filled(std::string_view format,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values);

} // namespace tavrelle
