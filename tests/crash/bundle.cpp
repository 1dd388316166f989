#include "bundle.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>

namespace tavrelle::crash {

namespace {

constexpr std::array<std::size_t, 8> sizes{10, 100, 1000, 4096, 65536, 300'000, 1U << 20U, 2U << 20U};

// 5 is coprime with the count of sizes, so consecutive numbers visit every size in turn.
std::size_t bundle_size(std::uint64_t seq)
{
    return sizes[(seq * 5) % sizes.size()];
}

} // namespace

std::string make_bundle(std::uint64_t seq)
{
    std::string text = std::to_string(seq) + ':';
    const std::size_t size = std::max(bundle_size(seq), text.size());
    text.reserve(size);
    std::mt19937_64 filler(seq);
    while (text.size() < size) {
        std::uint64_t bits = filler();
        for (int i = 0; i < 8 && text.size() < size; ++i, bits >>= 8U) {
            text += static_cast<char>('a' + (bits & 0xFFU) % 26);
        }
    }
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
