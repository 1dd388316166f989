#pragma once

#include <string_view>

namespace tavrelle::bench {

// Prints one figure as bench/run reads it: a tab-separated line "figure", the label, ours, the
// yardstick's, the unit and the goal ("ratio<=N", "ours<=N", "ratio==N" or "none").
void print_figure(std::string_view label, double ours, double baseline, std::string_view unit,
                  std::string_view goal, int decimals = 1);

} // namespace tavrelle::bench
