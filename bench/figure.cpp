#include "figure.hpp"

#include <cstdio>

namespace tavrelle::bench {

void print_figure(std::string_view label, double ours, double baseline, std::string_view unit,
                  std::string_view goal, int decimals)
{
    std::printf("figure\t%.*s\t%.*f\t%.*f\t%.*s\t%.*s\n", static_cast<int>(label.size()),
                label.data(), decimals, ours, decimals, baseline, static_cast<int>(unit.size()),
                unit.data(), static_cast<int>(goal.size()), goal.data());
}

} // namespace tavrelle::bench
