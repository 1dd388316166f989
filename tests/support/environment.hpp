#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrelle::testing {

// The value of an environment variable, or nullopt when it is unset.
std::optional<std::string> get_env(const char* name);

// Sets or (with nullopt) unsets an environment variable.
void set_env(const char* name, const std::optional<std::string>& value);

// The whole environment as it was when this was made, put back when it goes: a test may set
// or unset any variable without the next test, or a program it starts, inheriting the change.
class SavedEnvironment {
public:
    SavedEnvironment();
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;
    ~SavedEnvironment();

private:
    std::vector<std::string> entries_; // "NAME=value", in the order `environ` held them
};

} // namespace tavrelle::testing
