#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/journal/journal_files.hpp"

namespace tavrelle {

// The line that the first write of a run puts before the run's own lines, so that the lines of
// one run can be told from those of the run before:  "—— 新的运行 2026-12-16T08:30:00.123Z ——".
std::string run_mark_line(std::uint64_t epoch_ms);
bool is_run_mark(std::string_view line);

// The most lines of the previous run that a run keeps at hand.
inline constexpr std::size_t max_previous_run_lines = 500;

// The log of this run of the application, kept in the journal's files with those of the runs
// before it. One per process: what the files held before its first write is the previous run.
class Journal {
public:
    using Clock = std::function<std::uint64_t()>; // milliseconds since the Unix epoch

    Journal(std::filesystem::path folder, Clock clock,
            std::uint64_t file_limit = journal_file_limit);

    // Keeps `lines`, oldest first, each with every withheld secret and bearer credential blotted
    // out. The first lines of a run follow its mark. The error is a whole text.
    std::expected<void, std::string> append(std::span<const std::string> lines);

    // The newest `count` lines of the run before this one (at most max_previous_run_lines),
    // oldest first: the lines after the last mark that the files held before this run first
    // wrote, or all of them when they hold no mark. Read once, so a page loaded again in the same
    // run sees the same lines. The error is a whole text.
    std::expected<std::vector<std::string>, std::string> previous_run(std::size_t count);

    // A text no kept line may hold from now on, such as the token the user asked to remember.
    void withhold(std::string_view secret);

private:
    // Reads the previous run's lines, unless this run has done so already.
    std::expected<void, std::string> remember_previous_run();

    std::filesystem::path folder_;
    Clock clock_;
    std::uint64_t file_limit_;
    std::optional<std::vector<std::string>> previous_run_;
    bool run_marked_ = false;
    std::vector<std::string> withheld_;
};

} // namespace tavrelle
