#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tavrelle {

// Why the desktop's secret store gave no answer.
enum class SecretFault {
    absent, // no secret service answers on the session bus: no bus, or none installed
    locked, // the keyring is locked and the user did not unlock it (the prompt was dismissed)
    failed, // the service answered with an error of another kind
};

struct SecretProblem {
    SecretFault fault = SecretFault::failed;
    // The service's own words (a D-Bus error's message, the locked item's object path), as it
    // gave them; empty when it said nothing.
    std::string detail;

    friend bool operator==(const SecretProblem&, const SecretProblem&) = default;
};

template <class T> using SecretResult = std::expected<T, SecretProblem>;

template <class T> using SecretAnswer = std::function<void(SecretResult<T>)>;

// The one token the application keeps, in the desktop's secret store and nowhere else. The store
// may have to ask the user (to unlock a keyring), so every call answers through its last
// argument, exactly once: at once, or later from the event loop of the thread that called, which
// runs on meanwhile. A store that goes away first drops its answers without calling them.
struct SecretStore {
    // The kept token, or nullopt when none is kept.
    std::function<void(SecretAnswer<std::optional<std::string>> answer)> lookup;
    // Keeps `token` in place of any kept before.
    std::function<void(std::string token, SecretAnswer<void> answer)> store;
    // Removing a token that is not there succeeds.
    std::function<void(SecretAnswer<void> answer)> clear;
};

} // namespace tavrelle
