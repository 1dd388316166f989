#include "tests/window/panel_test.hpp"

#include <chrono>
#include <ctime>
#include <regex>
#include <sstream>

namespace tavrelle::testing {

using nlohmann::json;
using namespace std::chrono_literals;

json PanelTest::page(std::string_view body)
{
    auto value = window().eval_json(body);
    EXPECT_TRUE(value.has_value()) << value.error();
    return value ? *value : json();
}

void PanelTest::click(std::string_view id)
{
    page("document.getElementById(" + json(id).dump() + ").click(); return true;");
}

void PanelTest::type(std::string_view id, std::string_view text)
{
    page("document.getElementById(" + json(id).dump() + ").value = " + json(text).dump() +
         "; return true;");
}

std::string PanelTest::text_of(std::string_view id)
{
    const json text = page("return document.getElementById(" + json(id).dump() + ").textContent;");
    return text.is_string() ? text.get<std::string>() : std::string();
}

std::vector<std::string> PanelTest::log_lines(std::size_t count)
{
    // Counted as the lines below are: a last line break ends a line rather than starting one.
    const auto enough = window().wait_in_page(
        "const text = document.getElementById('log-output').textContent;"
        "const lines = text === '' ? 0 : text.split('\\n').length - (text.endsWith('\\n') ? 1 : 0);"
        "return lines >= " + std::to_string(count) + ";",
        20s);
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
    static const std::regex stamped(R"(^\[(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)\.\d{3}Z\] (.*)$)");
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        std::smatch match;
        if (!std::regex_match(line, match, stamped)) {
            ADD_FAILURE() << "not a stamped log line: " << line;
            continue;
        }
        std::tm utc{};
        utc.tm_year = std::stoi(match[1]) - 1900;
        utc.tm_mon = std::stoi(match[2]) - 1;
        utc.tm_mday = std::stoi(match[3]);
        utc.tm_hour = std::stoi(match[4]);
        utc.tm_min = std::stoi(match[5]);
        utc.tm_sec = std::stoi(match[6]);
        const auto stamped_at = std::chrono::system_clock::from_time_t(::timegm(&utc));
        EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - stamped_at), 2min) << line;
        result.push_back(match[7]);
    }
    return result;
}

} // namespace tavrelle::testing
