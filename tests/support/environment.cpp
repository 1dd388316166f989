/*
 * Reads, changes and restores the environment of the whole process, which all its threads share.
 * SavedEnvironment copies the entries when made; its destructor clears the environment before it
 * sets the copies again, so added variables vanish too.
 */
#include "tests/support/environment.hpp"

#include <cstdlib>

#include <unistd.h>

namespace tavrelle::testing {

std::optional<std::string> get_env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void set_env(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

SavedEnvironment::SavedEnvironment()
{
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries_.emplace_back(*entry);
    }
}

SavedEnvironment::~SavedEnvironment()
{
    ::clearenv();
    for (const std::string& entry : entries_) {
        // Only the first '=' splits: "A=b=c" gives the name "A" and the value "b=c".
        const auto equals = entry.find('=');
        if (equals != std::string::npos) {
            ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
    }
}

} // namespace tavrelle::testing
