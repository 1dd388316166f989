#include "app/journal/journal.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/journal/redaction.hpp"
#include "base/os_error.hpp"
#include "base/wall_clock.hpp"

namespace tavrelle {
namespace {

constexpr std::string_view run_mark_start = "—— 新的运行 ";
constexpr std::string_view run_mark_end = " ——";

} // namespace

std::string run_mark_line(std::uint64_t epoch_ms)
{
    std::string line(run_mark_start);
    line += utc_iso_text(epoch_ms);
    line += run_mark_end;
    return line;
}

bool is_run_mark(std::string_view line)
{
    return line.starts_with(run_mark_start) && line.ends_with(run_mark_end);
}

Journal::Journal(std::filesystem::path folder, Clock clock, std::uint64_t file_limit)
    : folder_(std::move(folder))
    , clock_(std::move(clock))
    , file_limit_(file_limit)
{
}

std::expected<void, std::string> Journal::remember_previous_run()
{
    if (previous_run_) {
        return {};
    }
    auto lines = read_journal_lines(folder_, file_limit_);
    if (!lines) {
        return std::unexpected("读取运行日志失败: " + os_error_text(lines.error()));
    }
    const auto mark = std::find_if(lines->rbegin(), lines->rend(), is_run_mark);
    auto first = mark.base(); // just after the last mark, or the first line when there is none
    if (std::distance(first, lines->end()) > static_cast<std::ptrdiff_t>(max_previous_run_lines)) {
        first = lines->end() - static_cast<std::ptrdiff_t>(max_previous_run_lines);
    }
    previous_run_.emplace(std::make_move_iterator(first), std::make_move_iterator(lines->end()));
    return {};
}

std::expected<void, std::string> Journal::append(std::span<const std::string> lines)
{
    if (lines.empty()) {
        return {};
    }
    // What came before this run is read before this run adds to it. A journal that cannot be
    // read can still be written, and then shows no previous run rather than this one.
    if (!remember_previous_run()) {
        previous_run_.emplace();
    }
    std::vector<std::string> kept;
    kept.reserve(lines.size() + 1);
    if (!run_marked_) {
        kept.push_back(run_mark_line(clock_()));
    }
    for (const std::string& line : lines) {
        kept.push_back(blot_secrets(line, withheld_));
    }
    if (auto written = append_journal_lines(folder_, kept, file_limit_); !written) {
        return std::unexpected("写入运行日志失败: " + os_error_text(written.error()));
    }
    run_marked_ = true;
    return {};
}

std::expected<std::vector<std::string>, std::string> Journal::previous_run(std::size_t count)
{
    if (auto read = remember_previous_run(); !read) {
        return std::unexpected(std::move(read.error()));
    }
    const std::size_t shown = std::min(count, previous_run_->size());
    std::vector<std::string> lines;
    lines.reserve(shown);
    // Written before this run knew its secrets, they are blotted again with them.
    for (auto line = previous_run_->end() - static_cast<std::ptrdiff_t>(shown);
         line != previous_run_->end(); ++line) {
        lines.push_back(blot_secrets(*line, withheld_));
    }
    return lines;
}

void Journal::withhold(std::string_view secret)
{
    if (!secret.empty() && std::ranges::find(withheld_, secret) == withheld_.end()) {
        withheld_.emplace_back(secret);
    }
}

} // namespace tavrelle
