#pragma once

// A window test that drives the control panel as a person would and reads what it logs.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/window/harness.hpp"

namespace tavrelle::testing {

class PanelTest : public WindowTest {
protected:
    // What `body` returns in the page; a failure to run it fails the test.
    static nlohmann::json page(std::string_view body);
    static void click(std::string_view id);
    // Sets the value of the input `id`.
    static void type(std::string_view id, std::string_view text);
    static std::string text_of(std::string_view id);
    // Runs `assignments` on `timing`, the retries' timing of the page's running recovery module
    // (its retryTiming: baseMs, random), until the page loads again.
    static void set_retry_timing(std::string_view assignments);

    // The log lines, newest first, once there are at least `count` of them (or after `patience`).
    static std::vector<std::string>
    log_lines(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(20));
    // Drops each line's "[timestamp] " after checking that it is a UTC ISO 8601 time with
    // milliseconds close to now.
    static std::vector<std::string> messages(const std::vector<std::string>& lines);
};

} // namespace tavrelle::testing
