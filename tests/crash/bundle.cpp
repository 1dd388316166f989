#include "bundle.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

namespace tavrelle::crash {

namespace {

constexpr std::array<std::size_t, 8> sizes{10,    100,     1000,      4096,
                                           65536, 300'000, 1U << 20U, 2U << 20U};

// 5 is coprime with the count of sizes, so consecutive numbers visit every size in turn.
std::size_t size_index(std::uint64_t seq)
{
    return (seq * 5) % sizes.size();
}

// One random text per size, made once. A bundle is its text turned by an amount that depends
// on the number, which keeps making a bundle cheap enough for a saver to spend its time saving.
const std::string& pattern(std::size_t index)
{
    static const std::array<std::string, sizes.size()> patterns = [] {
        std::array<std::string, sizes.size()> made;
        std::mt19937_64 random(20261216);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            made[i].resize(sizes[i]);
            for (char& c : made[i]) {
                c = static_cast<char>('a' + random() % 26);
            }
        }
        return made;
    }();
    return patterns[index];
}

} // namespace

std::string make_bundle(std::uint64_t seq)
{
    const std::string& filler = pattern(size_index(seq));
    const std::size_t turn = (seq * 0x9E3779B97F4A7C15ULL) % filler.size();
    std::string text = std::to_string(seq) + ':';
    const std::size_t size = std::max(filler.size(), text.size());
    text.append(filler, turn);
    text.append(filler, 0, turn);
    text.resize(size);
    return text;
}

std::optional<std::uint64_t> bundle_sequence(std::string_view text)
{
    std::uint64_t seq = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seq);
    if (error != std::errc{} || end == text.data() || end == text.data() + text.size() ||
        *end != ':') {
        return std::nullopt;
    }
    if (make_bundle(seq) != text) {
        return std::nullopt;
    }
    return seq;
}

} // namespace tavrelle::crash
