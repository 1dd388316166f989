/*
 * Decodes UTF-8 one step at a time, and builds both validation and repair on that step. A step
 * takes at least one byte even when the input is ill-formed, which is what brings the loops of
 * is_valid_utf8 and lossy_utf8 to an end. decode_utf8_step reads the first byte unchecked, so its
 * input must not be empty.
 */
#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace tavrelle {

namespace {

// Bytes that may follow a lead byte, and how many; the second byte's range depends on the lead
// so that overlong forms, surrogates and values above U+10FFFF are refused.
struct LeadRule {
    std::size_t continuation_count;
    std::uint8_t second_low;
    std::uint8_t second_high;
};

// A count of 0 marks a byte that cannot lead a longer sequence: a stray continuation byte, C0, C1,
// or F5 and above.
constexpr LeadRule invalid_lead{0, 0, 0};

constexpr LeadRule rule_for(std::uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {1, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {2, 0xA0, 0xBF};
    }
    // Must come before the range E1 to EF, which contains ED. ED A0 80 would decode to the
    // surrogate U+D800, so the second byte stops at 9F.
    if (lead == 0xED) {
        return {2, 0x80, 0x9F};
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {3, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {3, 0x80, 0x8F};
    }
    return invalid_lead;
}

constexpr char32_t lead_bits(std::uint8_t lead, std::size_t continuation_count)
{
    // The longer the sequence, the fewer payload bits its lead holds: five, four or three.
    switch (continuation_count) {
    case 1:
        return lead & 0x1FU;
    case 2:
        return lead & 0x0FU;
    default:
        return lead & 0x07U;
    }
}

} // namespace

Utf8Step decode_utf8_step(std::string_view bytes)
{
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    const LeadRule rule = rule_for(lead);
    if (rule.continuation_count == 0) {
        return {replacement_character, 1, false};
    }
    char32_t scalar = lead_bits(lead, rule.continuation_count);
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    for (std::size_t i = 1; i <= rule.continuation_count; ++i) {
        const std::uint8_t low = i == 1 ? rule.second_low : std::uint8_t{0x80};
        const std::uint8_t high = i == 1 ? rule.second_high : std::uint8_t{0xBF};
        if (i >= bytes.size()) {
            return {replacement_character, i, false};
        }
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte < low || byte > high) {
            // The offending byte is left for the next step, since it may start a character: in
            // lossy_utf8, E2 82 41 becomes one U+FFFD followed by A.
            return {replacement_character, i, false};
        }
        scalar = (scalar << 6U) | (byte & 0x3FU);
    }
    return {scalar, rule.continuation_count + 1, true};
}

bool is_valid_utf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        // Stored bundles are mostly ASCII; passing over it a word at a time keeps a megabyte
        // load from spending milliseconds here.
        std::size_t ascii = 0;
        for (std::uint64_t word = 0; ascii + sizeof word <= bytes.size(); ascii += sizeof word) {
            std::memcpy(&word, bytes.data() + ascii, sizeof word);
            // The mask tests the top bit of eight bytes at once, so byte order does not matter. A
            // word with a non-ASCII byte, or a tail shorter than eight, goes through
            // decode_utf8_step, after which the word scan is tried again.
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
        }
        bytes.remove_prefix(ascii);
        if (bytes.empty()) {
            break;
        }
        const Utf8Step step = decode_utf8_step(bytes);
        if (!step.well_formed) {
            return false;
        }
        bytes.remove_prefix(step.length);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes)
{
    std::string text;
    // Exact for valid input; a single replaced byte becomes three, and the string then grows as
    // needed.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const Utf8Step step = decode_utf8_step(bytes);
        if (step.well_formed) {
            text.append(bytes.substr(0, step.length));
        } else {
            text.append("\xEF\xBF\xBD");
        }
        bytes.remove_prefix(step.length);
    }
    return text;
}

} // namespace tavrelle
