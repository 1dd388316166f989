/*
 * Builds the diagnostics text and keeps secrets out of it in two stages. First the settings are
 * parsed, and members whose keys name a secret are taken out while their strings are collected.
 * Then the finished report, status and log lines included, goes through blot_secrets with those
 * strings and the ones the caller gave. The settings section must therefore be built before the
 * blotting. The script that fetches the status and the name offered for the file are here too.
 */
#include "app/diagnostics/diagnostics_report.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/journal/redaction.hpp"
#include "app/names/identity.hpp"
#include "base/wall_clock.hpp"

namespace tavrelle {
namespace {

using nlohmann::ordered_json;

// Whether a settings key names something secret by its name.
bool names_a_secret(std::string_view key)
{
    std::string lower(key);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    constexpr std::array words{"token",      "secret",        "password", "passwd",
                               "credential", "authorization", "bearer"};
    // A word counts anywhere in the key: apiToken becomes apitoken, which contains token.
    // tokenKept matches as well, which is why leave_out_secrets looks at the value's type too.
    return std::ranges::any_of(
        words, [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

// Every text in `value`, so that a left-out secret is blotted out wherever else it appears.
void collect_texts(const ordered_json& value, std::vector<std::string>& texts)
{
    if (value.is_string()) {
        texts.push_back(value.get<std::string>());
    }
    if (value.is_structured()) {
        for (const auto& item : value) {
            collect_texts(item, texts);
        }
    }
}

// `value` without the keys that name a secret, whose texts go to `secrets`. A flag such as
// tokenKept tells nothing secret and stays.
void leave_out_secrets(ordered_json& value, std::vector<std::string>& secrets)
{
    if (value.is_object()) {
        for (auto item = value.begin(); item != value.end();) {
            // An object or array under such a key goes as a whole, with the strings nested in it
            // collected first. Under any other key the search goes deeper.
            if (names_a_secret(item.key()) && !item->is_boolean()) {
                collect_texts(*item, secrets);
                // erase returns the iterator to the next member, so only the other branch
                // advances; advancing here too would skip a member. The end is asked for anew on
                // each round because erasing moves it.
                item = value.erase(item);
            } else {
                leave_out_secrets(*item, secrets);
                ++item;
            }
        }
    } else if (value.is_array()) {
        for (auto& item : value) {
            leave_out_secrets(item, secrets);
        }
    }
}

std::string settings_section(const DiagnosticsFacts& facts, std::vector<std::string>& secrets)
{
    if (!facts.settings) {
        return "无法读取设置: " + facts.settings.error();
    }
    if (!*facts.settings) {
        return "无（没有记住的连接）";
    }
    auto settings = ordered_json::parse(**facts.settings, nullptr, false);
    // Covers malformed text as well as valid JSON of another kind, since a failed parse gives a
    // discarded value.
    if (!settings.is_object()) {
        return "（设置不是 JSON 对象，未写入）";
    }
    leave_out_secrets(settings, secrets);
    return settings.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

std::string or_unknown(const std::string& fact)
{
    return fact.empty() ? std::string("未知") : fact;
}

} // namespace

// A badge or card that is not in the page gives an empty text, so the script still returns its two
// parts.
const std::string_view status_card_script = R"(
const badge = document.getElementById('status-badge');
const card = document.querySelector('.platforms');
return [`状态: ${badge ? badge.innerText.trim() : ''}`, card ? card.innerText.trim() : ''].join('\n');
)";

std::string diagnostics_report(const DiagnosticsFacts& facts)
{
    // A copy, since the facts are const and settings_section adds the strings it takes out of the
    // settings.
    std::vector<std::string> secrets = facts.secrets;
    std::string report;
    report += std::string(identity::product_name_zh) + " 诊断信息\n";
    report += "生成时间: " + utc_iso_text(facts.made_at_ms) + "\n";
    report += "版本: " + facts.version + "\n";
    report += "\n== 系统 ==\n";
    report += "操作系统: " + or_unknown(facts.system.os) + "\n";
    report += "内核: " + or_unknown(facts.system.kernel) + "\n";
    report += "桌面: " + or_unknown(facts.system.desktop) + "\n";
    report += "会话类型: " + or_unknown(facts.system.session_type) + "\n";
    report += "\n== 设置 ==\n";
    report += settings_section(facts, secrets) + "\n";
    report += "\n== 状态 ==\n";
    report += (facts.status.empty() ? std::string("（页面没有答复）") : facts.status) + "\n";
    // The smaller number keeps the start below from falling before the first line: 700 kept lines
    // show 500, from index 200 on, while 3 lines show all 3.
    const std::size_t shown = std::min(facts.log_lines.size(), diagnostics_log_lines);
    report += "\n== 运行日志（最新 " + std::to_string(shown) + " 行，早的在前）==\n";
    for (auto line = facts.log_lines.end() - static_cast<std::ptrdiff_t>(shown);
         line != facts.log_lines.end(); ++line) {
        report += *line;
        report += '\n';
    }
    // Done last and on the whole text, so a token found in the settings also disappears from the
    // status and the log.
    return blot_secrets(report, secrets);
}

std::string diagnostics_file_name(std::uint64_t epoch_ms)
{
    // Whole seconds, the rest cut off: 1999 ms counts as second 1.
    const auto seconds = static_cast<std::time_t>(epoch_ms / 1000U);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 64> stamp{};
    // The length leaves out the closing null and is 16 for a stamp such as 20261216T083000Z.
    const std::size_t length = std::strftime(stamp.data(), stamp.size(), "%Y%m%dT%H%M%SZ", &utc);
    return "tavrelle-diagnostics-" + std::string(stamp.data(), length) + ".txt";
}

} // namespace tavrelle
