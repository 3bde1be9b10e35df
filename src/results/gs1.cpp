/*
 * Splits GS1 data into its element strings and checks each against the table of Application
 * Identifiers. parse_gs1 moves one position through the data: entry_at finds the identifier there,
 * read_element takes and checks its components, and with_decimal_point adds the readable form of
 * measures. The first error ends the parse, with the fields before it kept. The checks run from
 * the general to the special: length, then characters, then the lints that the table sets for a
 * component.
 */
#include "results/gs1.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

#include "results/gs1_table.h"

namespace quorvel {

namespace {

constexpr std::array<std::string_view, 6> GS1_SYMBOLOGY_IDS = {"]C1", "]d2", "]Q3",
                                                               "]e0", "]z1", "]J1"};
constexpr std::size_t SYMBOLOGY_ID_LENGTH = 3;
constexpr std::size_t SHORTEST_AI = 2;
constexpr std::size_t LONGEST_AI = 4;

// Measures in 31nn to 36nn carry the count of decimals in their last digit.
constexpr char FIRST_DECIMAL_GROUP = '1';
constexpr char LAST_DECIMAL_GROUP = '6';
constexpr std::size_t DECIMAL_AI_LENGTH = 4;

constexpr std::string_view CSET82_PUNCTUATION = "!\"%&'()*+,-./:;<=>?_";
constexpr std::string_view CSET39_PUNCTUATION = "#-/";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

bool in_charset(char c, Gs1Charset charset) {
    switch (charset) {
        case Gs1Charset::Numeric:
            return is_digit(c);
        case Gs1Charset::Cset82:
            return is_digit(c) || is_upper(c) || is_lower(c) ||
                   CSET82_PUNCTUATION.find(c) != std::string_view::npos;
        case Gs1Charset::Cset39:
            return is_digit(c) || is_upper(c) ||
                   CSET39_PUNCTUATION.find(c) != std::string_view::npos;
        case Gs1Charset::Base64Url:
            return is_digit(c) || is_upper(c) || is_lower(c) || c == '-' || c == '_' || c == '=';
    }
    return false;
}

// Expects digits only and does not check; an empty text gives 0.
int number(std::string_view digits) {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

// GS1's mod-10: weights 3 and 1 from the right, the check digit itself excluded.
bool check_digit_ok(std::string_view digits) {
    if (digits.size() < 2) return false;
    int sum = 0;
    int weight = 3;
    // For 09501101530003 the 13 digits before the last, weighted 3, 1, 3 and so on from the right,
    // add up to 47, and 10 - 7 = 3 is the check digit.
    for (auto it = digits.rbegin() + 1; it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = 4 - weight;
    }
    // The outer % 10 turns 10 into 0 where the sum is a multiple of ten.
    return (10 - sum % 10) % 10 == digits.back() - '0';
}

// `month` must be 1 to 12, as it indexes the array; date_ok tests it first.
int days_in_month(int year, int month) {
    constexpr std::array<int, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : DAYS[static_cast<std::size_t>(month - 1)];
}

// Two-digit years lie within this century for the leap-year test; the 29th of February of a
// year 00 counts as a leap day (2000).
bool date_ok(std::string_view yymmdd, bool day_00_allowed, int century) {
    // `century` is a full year such as 2000. For the eight-digit 20261231 the caller passes 20 *
    // 100 and the last six digits, which gives 2026.
    const int year = century + number(yymmdd.substr(0, 2));
    const int month = number(yymmdd.substr(2, 2));
    const int day = number(yymmdd.substr(4, 2));
    if (month < 1 || month > 12) return false;
    // Day 00 is settled before the range test, which sets no lower limit: 261200 passes where it
    // is allowed.
    if (day == 0) return day_00_allowed;
    return day <= days_in_month(year, month);
}

// One check on a component's value. `ok` may cut the value at fixed places, because
// check_component calls it only when the length fits.
struct Lint {
    std::uint16_t bit;
    std::size_t length;  // the component length it applies to; 0: any
    bool (*ok)(std::string_view);
    std::string_view reason;
};

// The order counts: where several lints fail, the first one listed gives the reason.
constexpr std::array<Lint, 11> LINTS = {{
    {GS1_LINT_CHECK_DIGIT, 0, check_digit_ok, "wrong check digit"},
    {GS1_LINT_DATE_DAY_00, 6, [](std::string_view v) { return date_ok(v, true, 2000); },
     "not a date (YYMMDD)"},
    {GS1_LINT_DATE, 6, [](std::string_view v) { return date_ok(v, false, 2000); },
     "not a date (YYMMDD)"},
    {GS1_LINT_LONG_DATE, 8,
     [](std::string_view v) { return date_ok(v.substr(2), false, number(v.substr(0, 2)) * 100); },
     "not a date (YYYYMMDD)"},
    {GS1_LINT_HOUR_MINUTE, 4,
     [](std::string_view v) { return number(v.substr(0, 2)) < 24 && number(v.substr(2)) < 60; },
     "not a time (HHMM)"},
    {GS1_LINT_HOUR, 2, [](std::string_view v) { return number(v) < 24; }, "not an hour"},
    {GS1_LINT_MINUTE, 2, [](std::string_view v) { return number(v) < 60; }, "not a minute"},
    {GS1_LINT_SECOND, 2, [](std::string_view v) { return number(v) < 60; }, "not a second"},
    {GS1_LINT_YES_NO, 1, [](std::string_view v) { return v == "0" || v == "1"; }, "not 0 or 1"},
    {GS1_LINT_NONZERO, 0,
     [](std::string_view v) { return v.find_first_not_of('0') != std::string_view::npos; },
     "is zero"},
    {GS1_LINT_ZERO, 1, [](std::string_view v) { return v == "0"; }, "not 0"},
}};

// Tries two digits, then three, then four, and takes the first entry that matches. Gives null when
// none does, or when a character that is not a digit or the end of the data comes first.
const Gs1AiEntry* entry_at(std::string_view data, std::size_t pos) {
    for (std::size_t length = SHORTEST_AI; length <= LONGEST_AI; ++length) {
        if (pos + length > data.size()) break;
        const std::string_view ai = data.substr(pos, length);
        if (!std::all_of(ai.begin(), ai.end(), is_digit)) break;
        // Comparing as text is enough: both sides have the same length and are digits, so text
        // order is number order.
        for (const Gs1AiEntry& e : gs1_ai_table())
            if (e.first.size() == length && ai >= e.first && ai <= e.last) return &e;
    }
    return nullptr;
}

std::string field_error(std::string_view ai, std::string_view reason) {
    return "(" + std::string(ai) + ") " + std::string(reason);
}

std::optional<std::string> check_component(const Gs1Component& c, std::string_view value) {
    // Characters come before lints, so a letter in a numeric component is reported as such and not
    // as a wrong check digit.
    for (char ch : value)
        if (!in_charset(ch, c.charset))
            return c.charset == Gs1Charset::Numeric ? "holds a character that is not a digit"
                                                    : "holds a character GS1 does not allow";
    const auto applies = [&](const Lint& lint) {
        return (c.lints & lint.bit) && (lint.length == 0 || lint.length == value.size());
    };
    for (const Lint& lint : LINTS)
        if (applies(lint) && !lint.ok(value)) return std::string(lint.reason);
    return std::nullopt;
}

// Identifier 3102 with 000150 has two decimals: 0001 and 50, then 1.50 once the leading zeros are
// gone.
std::string with_decimal_point(std::string_view ai, std::string_view value) {
    if (ai.size() != DECIMAL_AI_LENGTH || ai[0] != '3' || ai[1] < FIRST_DECIMAL_GROUP ||
        ai[1] > LAST_DECIMAL_GROUP)
        return {};
    const std::size_t decimals = static_cast<std::size_t>(ai.back() - '0');
    std::string digits(value);
    // Pads so that a digit is left before the point: 5 with three decimals becomes 0005 and then
    // 0.005.
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - decimals);
    // Stops short of the last digit, so that 0000 becomes 0 and not an empty text.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    return decimals == 0 ? whole : whole + "." + digits.substr(digits.size() - decimals);
}

// Reads the element string of `e` that starts after its identifier at `pos`; moves `pos` past
// it (and past the separator that ends it).
std::optional<std::string> read_element(std::string_view data, std::size_t& pos,
                                        std::string_view ai, const Gs1AiEntry& e, Gs1Field& field) {
    // No component may reach past the next separator, or past the end of the data where there is
    // none.
    const std::size_t end_of_data = std::min(data.find(GS1_GROUP_SEPARATOR, pos), data.size());
    bool variable = false;
    for (std::uint8_t i = 0; i < e.component_count; ++i) {
        const Gs1Component& c = e.components[i];
        const std::size_t left = end_of_data - pos;
        // An optional component with no data left ends the element; those after it are not looked
        // at.
        if (left == 0 && c.optional) break;
        std::size_t length = c.max_length;
        if (c.min_length != c.max_length) {
            variable = true;
            // A component of variable length takes all that is left before the separator, so
            // nothing remains for one after it.
            length = left;
            if (length > c.max_length)
                return field_error(ai, "is longer than " + std::to_string(c.max_length) +
                                           " characters: a group separator may be missing");
        }
        // The first test catches fixed lengths cut short, the second a variable one below its
        // minimum.
        if (left < length || length < c.min_length)
            return field_error(ai, left == 0 ? "has no data" : "is too short");
        const std::string_view value = data.substr(pos, length);
        if (auto reason = check_component(c, value)) return field_error(ai, *reason);
        field.value += value;
        pos += length;
    }
    // A separator is skipped after a fixed-length element too, and also at the very end of the
    // data. Without one, more data may follow directly only where the table marks the length as
    // predefined.
    if (pos < data.size() && data[pos] == GS1_GROUP_SEPARATOR) {
        ++pos;
    } else if (pos < data.size() && !e.predefined_length && !variable) {
        return field_error(ai, "is not followed by a group separator");
    }
    return std::nullopt;
}

}  // namespace

bool is_gs1_symbology_id(std::string_view id) {
    return std::find(GS1_SYMBOLOGY_IDS.begin(), GS1_SYMBOLOGY_IDS.end(), id) !=
           GS1_SYMBOLOGY_IDS.end();
}

Gs1Reading parse_gs1(std::string_view data) {
    Gs1Reading reading;
    if (data.size() >= SYMBOLOGY_ID_LENGTH &&
        is_gs1_symbology_id(data.substr(0, SYMBOLOGY_ID_LENGTH)))
        data.remove_prefix(SYMBOLOGY_ID_LENGTH);
    // Removes one leading separator only; a second one would be reported as a missing identifier.
    if (!data.empty() && data.front() == GS1_GROUP_SEPARATOR) data.remove_prefix(1);
    if (data.empty()) {
        reading.error = "no data";
        return reading;
    }
    std::size_t pos = 0;
    // Every pass moves `pos` past an identifier of at least two digits, so the loop ends. In
    // 0109501101530003172612311012345 the identifiers are found at 0, 16 and 24.
    while (pos < data.size()) {
        const Gs1AiEntry* e = entry_at(data, pos);
        if (!e) {
            // Counted from 1, and from after the prefix removed above.
            reading.error = "no Application Identifier at character " + std::to_string(pos + 1);
            return reading;
        }
        Gs1Field field;
        field.ai = std::string(data.substr(pos, e->first.size()));
        field.name = std::string(e->title);
        pos += e->first.size();
        if (auto error = read_element(data, pos, field.ai, *e, field)) {
            reading.error = *error;
            return reading;
        }
        field.decimal = with_decimal_point(field.ai, field.value);
        reading.fields.push_back(std::move(field));
    }
    return reading;
}

// Uses the value as read, not its decimal form, and marks no place where a separator stood.
std::string gs1_plain_text(const std::vector<Gs1Field>& fields) {
    std::string text;
    for (const Gs1Field& f : fields) text += "(" + f.ai + ")" + f.value;
    return text;
}

}  // namespace quorvel
