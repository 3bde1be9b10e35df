#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel {

// The characters a component may hold: digits, GS1's 82 printable characters, its 39 (upper
// case, digits, "#-/"), or base64url.
enum class Gs1Charset : std::uint8_t { Numeric, Cset82, Cset39, Base64Url };

// Content checks of a component, as bits.
enum Gs1Lint : std::uint16_t {
    GS1_LINT_CHECK_DIGIT = 1 << 0,  // last digit is the GS1 mod-10 check digit
    GS1_LINT_DATE_DAY_00 = 1 << 1,  // YYMMDD where day 00 means "the end of the month"
    GS1_LINT_DATE = 1 << 2,         // YYMMDD, a real day
    GS1_LINT_LONG_DATE = 1 << 3,    // YYYYMMDD
    GS1_LINT_HOUR_MINUTE = 1 << 4,  // HHMM
    GS1_LINT_HOUR = 1 << 5,         // HH
    GS1_LINT_MINUTE = 1 << 6,       // MM (minutes)
    GS1_LINT_SECOND = 1 << 7,       // SS
    GS1_LINT_YES_NO = 1 << 8,       // 0 or 1
    GS1_LINT_NONZERO = 1 << 9,      // not all zeros
    GS1_LINT_ZERO = 1 << 10,        // the digit 0
};

struct Gs1Component {
    Gs1Charset charset;
    std::uint8_t min_length;
    std::uint8_t max_length;  // equal to min_length for a fixed length
    bool optional;            // may be left out once the data of the element string ends
    std::uint16_t lints;      // Gs1Lint bits
};

// One Application Identifier, or a range of them of one length ("3100" to "3105").
struct Gs1AiEntry {
    std::string_view first;
    std::string_view last;
    bool predefined_length;  // no group separator needed after it
    std::uint8_t component_count;
    std::array<Gs1Component, 5> components;
    std::string_view title;
};

// Every Application Identifier, in the order of the dictionary it is made from.
std::span<const Gs1AiEntry> gs1_ai_table();

}  // namespace quorvel
