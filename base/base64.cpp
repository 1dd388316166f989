/*
 * Converts between bytes and base64 text by packing three bytes, or four digits of six bits, into
 * the low 24 bits of an integer and slicing it the other way. Encoding picks one of two alphabets;
 * decoding looks digits up in a table built at compile time from the standard one.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace tavrelle {
namespace {

constexpr std::string_view standard_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view url_safe_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr int invalid = -1;

// Inverts standard_digits. "=" is no digit, so it maps to `invalid`, which is how misplaced
// padding gets refused.
constexpr std::array<int, 256> decoding_table()
{
    std::array<int, 256> table{};
    table.fill(invalid);
    for (std::size_t i = 0; i < standard_digits.size(); ++i) {
        table[static_cast<unsigned char>(standard_digits[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> standard_values = decoding_table();

} // namespace

std::string base64_encode(std::span<const std::byte> bytes, Base64Alphabet alphabet)
{
    const std::string_view digits =
        alphabet == Base64Alphabet::Standard ? standard_digits : url_safe_digits;
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto group = std::to_integer<std::uint32_t>(bytes[i]) << 16U |
            std::to_integer<std::uint32_t>(bytes[i + 1]) << 8U |
            std::to_integer<std::uint32_t>(bytes[i + 2]);
        // The bytes 4D 61 6E (hex) split into 19, 22, 5 and 46, giving "TWFu".
        out += digits[group >> 18U & 63U];
        out += digits[group >> 12U & 63U];
        out += digits[group >> 6U & 63U];
        out += digits[group & 63U];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) {
        return out;
    }
    // One byte left over needs two digits and two need three, with the missing low bits zero: 4D
    // alone gives "TQ", then "==" in the standard alphabet.
    std::uint32_t group = std::to_integer<std::uint32_t>(bytes[i]) << 16U;
    if (rest == 2) {
        group |= std::to_integer<std::uint32_t>(bytes[i + 1]) << 8U;
    }
    out += digits[group >> 18U & 63U];
    out += digits[group >> 12U & 63U];
    if (rest == 2) {
        out += digits[group >> 6U & 63U];
    }
    if (alphabet == Base64Alphabet::Standard) {
        out.append(3 - rest, '=');
    }
    return out;
}

std::expected<std::vector<std::byte>, std::string> base64_decode(std::string_view text)
{
    if (text.size() % 4 != 0) {
        return std::unexpected("base64 text length is not a multiple of four");
    }
    std::vector<std::byte> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::size_t padding = 0;
        if (last) {
            // Only trailing "=" in the last group counts as padding. In "AB=C" the count stays 0,
            // so the "=" reaches the table and fails.
            padding = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
        }
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4 - padding; ++k) {
            // Without the cast, a character above 0x7F would be a negative index where char is
            // signed.
            const int value = standard_values[static_cast<unsigned char>(text[i + k])];
            if (value == invalid) {
                return std::unexpected("base64 text holds a character outside its alphabet");
            }
            group |= static_cast<std::uint32_t>(value) << (18 - 6 * k);
        }
        out.push_back(static_cast<std::byte>(group >> 16U));
        // The last group yields 3 - padding bytes, so "TQ==" gives one.
        if (padding < 2) {
            out.push_back(static_cast<std::byte>(group >> 8U & 0xFFU));
        }
        if (padding < 1) {
            out.push_back(static_cast<std::byte>(group & 0xFFU));
        }
    }
    return out;
}

} // namespace tavrelle
