/*
 * Does two separate jobs for proxy settings. One extends no_proxy lists with the loopback entries
 * they lack; the other reduces the resolver's answers to a choice between following the system and
 * fixed proxies per scheme. Both work on their arguments alone and return a value, so applying the
 * result is left to the caller.
 */
#include "app/proxy/proxy_choice.hpp"

#include <algorithm>

namespace tavrelle {
namespace {

constexpr std::string_view direct = "direct://";

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The entries are views into `list`, whose text must outlive them.
std::vector<std::string_view> entries_of(std::string_view list)
{
    std::vector<std::string_view> entries;
    while (!list.empty()) {
        const auto comma = list.find(',');
        // Without a comma the count is npos, and substr takes all that is left.
        entries.push_back(trimmed(list.substr(0, comma)));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return entries;
}

std::string with_loopback(std::string_view list)
{
    const std::vector<std::string_view> present = entries_of(list);
    if (std::ranges::find(present, "*") != present.end()) {
        return std::string(list);
    }
    // Readers split the list at commas and may not trim what lies between.
    std::string out(list.substr(0, list.find_last_not_of(" \t") + 1));
    for (const std::string_view entry : loopback_no_proxy_entries) {
        if (std::ranges::find(present, entry) != present.end()) {
            continue;
        }
        // No comma goes in front of the first entry or after one the list already ends with.
        if (!out.empty() && !out.ends_with(',')) {
            out += ',';
        }
        out += entry;
    }
    return out;
}

// The proxy an answer names first, or nothing when it goes direct or has no answer.
std::optional<std::string> first_proxy(const ProxyAnswer& answer)
{
    if (!answer.proxies || answer.proxies->empty() || answer.proxies->front() == direct) {
        return std::nullopt;
    }
    return answer.proxies->front();
}

// A failed lookup or an empty list is not a direct answer, though first_proxy gives nothing for
// all three.
bool answered_direct(const ProxyAnswer& answer)
{
    return answer.proxies && !answer.proxies->empty() && answer.proxies->front() == direct;
}

} // namespace

NoProxyVariables no_proxy_with_loopback(std::optional<std::string_view> lower,
                                        std::optional<std::string_view> upper)
{
    NoProxyVariables variables;
    if (!lower && !upper) {
        variables.lower = with_loopback("");
        return variables;
    }
    if (lower) {
        variables.lower = with_loopback(*lower);
    }
    if (upper) {
        variables.upper = with_loopback(*upper);
    }
    return variables;
}

ProxyChoice choose_proxy(std::span<const ProxyAnswer> answers)
{
    ProxyChoice choice;
    // all_of is true for an empty span, so without the first test no answers at all would mean
    // following the system.
    if (!answers.empty() && std::ranges::all_of(answers, answered_direct)) {
        return choice;
    }
    choice.follow_system = false;
    for (const ProxyAnswer& answer : answers) {
        const auto proxy = first_proxy(answer);
        const std::string scheme(answer.probe.scheme);
        const bool known = std::ranges::any_of(
            choice.scheme_proxies, [&](const auto& named) { return named.first == scheme; });
        // The first proxy named for a scheme wins. A direct or failed answer does not claim the
        // scheme, so a later probe can still supply its proxy.
        if (proxy && !known) {
            choice.scheme_proxies.emplace_back(scheme, *proxy);
        }
    }
    return choice;
}

} // namespace tavrelle
