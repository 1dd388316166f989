/*
 * Remembers how each platform's sync fares and turns changes into desktop notices. `report` folds
 * one sync's outcomes into `health_`, sorts platforms into those that began to fail, recovered or
 * still fail, and hands these lists to failure_notice or recovery_notice, which word the title and
 * body; a repeat yields no notice. The lists and `health_` share the indices of `platforms`, which
 * also pick the names. The daemon's flag is separate: it bears on `state` and `window_closed`,
 * while `report` does not look at it.
 */
#include "app/health/sync_health.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "app/health/failure_reason.hpp"
#include "app/health/plain_text.hpp"
#include "app/texts/filled.hpp"

namespace tavrelle {
namespace {

using Indices = std::vector<std::size_t>;

// The platforms' names as a list in the texts' language: "抖音、小红书、视频号".
std::string names_of(const NoticeTexts& texts, const Indices& indices)
{
    std::string names;
    for (const std::size_t i : indices) {
        if (!names.empty()) {
            names += texts.list_separator;
        }
        names += texts.platform_names[i];
    }
    return names;
}

// `sentences` one after another, as the texts' language writes them: with a blank between
// them in English, none in Chinese.
std::string body_of(const NoticeTexts& texts, const std::vector<std::string>& sentences)
{
    std::string body;
    for (const std::string& sentence : sentences) {
        // The format is filled again for each further sentence, with the body so far as {before}:
        // A and B are joined first, then that result and C. The first sentence stands alone, so no
        // separator leads.
        body = body.empty() ? sentence
                            : filled(texts.sentences, {{"before", body}, {"after", sentence}});
    }
    return body;
}

// One tag for failures and recoveries alike lets a recovery's notice replace that of the failure.
DesktopNotice sync_notice(const std::string& title, const std::string& body)
{
    return {std::string(sync_notice_tag), cut_to_characters(title, notice_title_limit),
            cut_to_characters(body, notice_body_limit)};
}

// Platforms that began to fail in one sync: one notice for all of them, with what else changed.
DesktopNotice failure_notice(const NoticeTexts& texts,
                             const std::array<PlatformHealth, platforms.size()>& health,
                             const Indices& failing, const Indices& recovered,
                             const Indices& still_failing)
{
    // `failing` must not be empty, which `report` checks before the call, and `health` must
    // already hold this sync's reasons.
    const std::string& first_reason = health[failing.front()].reason;
    // The reasons compared are the phrases failure_reason gave, not the texts as reported.
    const bool one_reason = std::ranges::all_of(
        failing, [&](std::size_t i) { return health[i].reason == first_reason; });
    const std::string count = std::to_string(failing.size());
    std::string title;
    std::vector<std::string> sentences;
    if (failing.size() == 1) {
        title =
            filled(texts.one_failing,
                   {{"platform", texts.platform_names[failing.front()]}, {"reason", first_reason}});
    } else if (one_reason) {
        title = filled(texts.many_failing_for, {{"count", count}, {"reason", first_reason}});
        sentences.push_back(filled(texts.listed, {{"platforms", names_of(texts, failing)}}));
    } else {
        title = filled(texts.many_failing, {{"count", count}});
        std::string reasons;
        for (const std::size_t i : failing) {
            if (!reasons.empty()) {
                reasons += texts.reason_separator;
            }
            reasons +=
                filled(texts.platform_reason,
                       {{"platform", texts.platform_names[i]}, {"reason", health[i].reason}});
        }
        sentences.push_back(filled(texts.listed, {{"platforms", reasons}}));
    }
    if (!recovered.empty()) {
        sentences.push_back(
            filled(texts.recovered_too, {{"platforms", names_of(texts, recovered)}}));
    }
    if (!still_failing.empty()) {
        sentences.push_back(
            filled(texts.still_failing, {{"platforms", names_of(texts, still_failing)}}));
    }
    // Last, so that a body over notice_body_limit loses this general sentence before the
    // platforms' names.
    sentences.push_back(texts.recipes_kept);
    return sync_notice(title, body_of(texts, sentences));
}

DesktopNotice recovery_notice(const NoticeTexts& texts, const Indices& recovered,
                              const Indices& still_failing)
{
    std::vector<std::string> sentences;
    std::string title;
    if (recovered.size() == 1) {
        title =
            filled(texts.one_recovered, {{"platform", texts.platform_names[recovered.front()]}});
    } else {
        title = filled(texts.many_recovered, {{"count", std::to_string(recovered.size())}});
        sentences.push_back(filled(texts.listed, {{"platforms", names_of(texts, recovered)}}));
    }
    sentences.push_back(
        still_failing.empty()
            ? texts.all_syncing
            : filled(texts.still_failing, {{"platforms", names_of(texts, still_failing)}}));
    return sync_notice(title, body_of(texts, sentences));
}

} // namespace

SyncHealth::SyncHealth(NoticeTexts texts)
    : texts_(std::move(texts))
{
}

std::optional<DesktopNotice> SyncHealth::report(const SyncReport& report, WallTime now)
{
    // Pointers into `report`, used only during this call; null marks a platform the report leaves
    // out.
    std::array<const PlatformSync*, platforms.size()> outcomes{};
    for (const PlatformSync& outcome : report.platforms) {
        const auto index = platform_index(outcome.platform);
        if (index && outcomes[*index] == nullptr) {
            outcomes[*index] = &outcome;
        }
    }
    // In the platforms' own order, whatever the report's, so that a notice names them as the
    // page's table does.
    Indices began_failing;
    Indices recovered;
    for (std::size_t i = 0; i < platforms.size(); ++i) {
        const PlatformSync* outcome = outcomes[i];
        if (outcome == nullptr) {
            continue;
        }
        PlatformHealth& health = health_[i];
        if (outcome->ok) {
            health.last_success = now;
            // Asked before the reset below, which would erase the sign of a recovery. A success
            // with no failure before it is not news.
            if (health.failing_since) {
                recovered.push_back(i);
            }
            health.failing_since.reset();
            health.reason.clear();
            continue;
        }
        // A repeat refreshes the reason for the tooltip, but failing_since keeps the time of the
        // first failure and the platform does not count as newly failing.
        health.reason = failure_reason(outcome->reason, texts_.reasons);
        if (!health.failing_since) {
            health.failing_since = now;
            began_failing.push_back(i);
        }
    }
    // Goes through the kept health and not the report, so a platform that failed earlier and is
    // absent from this report is still listed.
    Indices still_failing;
    for (std::size_t i = 0; i < health_.size(); ++i) {
        if (health_[i].failing_since &&
            std::ranges::find(began_failing, i) == began_failing.end()) {
            still_failing.push_back(i);
        }
    }
    // One call returns at most one notice, and a new failure goes before a recovery: if platform 0
    // recovers while 1 begins to fail, the failure's notice names 0 in recovered_too.
    if (!began_failing.empty()) {
        return failure_notice(texts_, health_, began_failing, recovered, still_failing);
    }
    if (!recovered.empty()) {
        return recovery_notice(texts_, recovered, still_failing);
    }
    return std::nullopt;
}

SyncState SyncHealth::state() const
{
    // A stopped daemon covers failures without forgetting them: `health_` keeps them, and Failing
    // shows again once the daemon runs, until a success clears them.
    if (!daemon_running_) {
        return SyncState::Stopped;
    }
    const bool failing = std::ranges::any_of(
        health_, [](const PlatformHealth& health) { return health.failing_since.has_value(); });
    return failing ? SyncState::Failing : SyncState::Syncing;
}

CloseVerdict SyncHealth::window_closed(bool tray_shown)
{
    if (!daemon_running_) {
        return {};
    }
    CloseVerdict verdict{.hide = true, .notice = std::nullopt};
    if (!told_about_background_) {
        // Nothing here sets it back, so later closes hide the window without a notice, even if
        // `tray_shown` differs by then.
        told_about_background_ = true;
        verdict.notice = DesktopNotice{
            .tag = "background",
            .title = cut_to_characters(texts_.background_title, notice_title_limit),
            .body = cut_to_characters(
                tray_shown ? texts_.background_tray : texts_.background_no_tray, notice_body_limit),
        };
    }
    return verdict;
}

} // namespace tavrelle
