/*
 * Drives the control panel through scripts run in the page and turns its log into plain messages.
 * Clicks, typed values and text reads go through page(), which records a failed script as a test
 * failure; ids and values enter those scripts as JSON literals, so quotes in them cannot break the
 * code. log_lines() waits for the log to fill and splits it, and messages() takes such lines,
 * checks their stamps and strips them.
 */
#include "tests/window/panel_test.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>
#include <string_view>

namespace tavrelle::testing {

using nlohmann::json;
using namespace std::chrono_literals;

json PanelTest::page(std::string_view body)
{
    auto value = window().eval_json(body);
    EXPECT_TRUE(value.has_value()) << value.error();
    // The failure above does not stop the test, so the caller goes on with a JSON null.
    return value ? *value : json();
}

void PanelTest::click(std::string_view id)
{
    page("document.getElementById(" + json(id).dump() + ").click(); return true;");
}

void PanelTest::type(std::string_view id, std::string_view text)
{
    // Setting the value from a script fires no input or change event.
    page("document.getElementById(" + json(id).dump() + ").value = " + json(text).dump() +
         "; return true;");
}

std::string PanelTest::text_of(std::string_view id)
{
    const json text = page("return document.getElementById(" + json(id).dump() + ").textContent;");
    return text.is_string() ? text.get<std::string>() : std::string();
}

void PanelTest::set_retry_timing(std::string_view assignments)
{
    const std::string path = window().stored_module_path("recovery");
    ASSERT_NE(path, "") << "no stored recovery module";
    // The text of `assignments` must end with a semicolon, since the return statement follows it
    // on the same line.
    EXPECT_EQ(page("const timing = (await import(" + json(path).dump() + ")).retryTiming; " +
                   std::string(assignments) + " return true;"),
              true);
}

std::vector<std::string> PanelTest::log_lines(std::size_t count, std::chrono::milliseconds patience)
{
    // Counted as the lines below are: a last line break ends a line rather than starting one.
    const auto enough = window().wait_in_page(
        "const text = document.getElementById('log-output').textContent;"
        "const lines = text === '' ? 0 : text.split('\\n').length - (text.endsWith('\\n') ? 1 : 0);"
        "return lines >= " +
            std::to_string(count) + ";",
        patience);
    // Only an error fails here; when patience runs out, fewer than `count` lines may come back.
    EXPECT_TRUE(enough.has_value()) << enough.error();
    std::vector<std::string> lines;
    std::istringstream text(text_of("log-output"));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> PanelTest::messages(const std::vector<std::string>& lines)
{
    // Each line starts "[YYYY-MM-DDTHH:MM:SS.mmmZ] ", a 'd' being any digit.
    static constexpr std::string_view stamp = "[dddd-dd-ddTdd:dd:dd.dddZ] ";
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        const bool stamped = line.size() >= stamp.size() &&
            std::ranges::equal(stamp, std::string_view(line).substr(0, stamp.size()),
                               [](char shape, char c) {
                                   return shape == 'd' ? c >= '0' && c <= '9' : c == shape;
                               });
        // A line without a stamp is left out, so later messages move up one index.
        if (!stamped) {
            ADD_FAILURE() << "not a stamped log line: " << line;
            continue;
        }
        const auto number = [&line](std::size_t at, std::size_t digits) {
            return std::stoi(line.substr(at, digits));
        };
        std::tm utc{};
        // tm counts years from 1900 and months from 0: 2027-01 gives 127 and 0.
        utc.tm_year = number(1, 4) - 1900;
        utc.tm_mon = number(6, 2) - 1;
        utc.tm_mday = number(9, 2);
        utc.tm_hour = number(12, 2);
        utc.tm_min = number(15, 2);
        utc.tm_sec = number(18, 2);
        // timegm reads the fields as UTC, where mktime would apply the local zone. The dropped
        // milliseconds do not matter against two minutes.
        const auto stamped_at = std::chrono::system_clock::from_time_t(::timegm(&utc));
        EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - stamped_at), 2min) << line;
        result.push_back(line.substr(stamp.size()));
    }
    return result;
}

} // namespace tavrelle::testing
