#include "app/text_parsing.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace quorvel {

namespace {

// Blanks stripped, every Unicode decimal digit turned into its ASCII digit; nothing when a
// character outside ASCII is left over (such a text cannot be a number).
std::optional<std::string> ascii_number_text(const QString& text) {
    const QString trimmed = text.trimmed();
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(trimmed.size()));
    for (QChar c : trimmed) {
        if (c.category() == QChar::Number_DecimalDigit) {
            ascii += static_cast<char>('0' + c.digitValue());
        } else if (c.unicode() < 0x80) {
            ascii += static_cast<char>(c.unicode());
        } else {
            return std::nullopt;
        }
    }
    return ascii;
}

// The explicit length keeps a typed NUL (and what follows it) in the text the pattern judges.
QString latin1(const std::string& ascii) {
    return QString::fromLatin1(ascii.data(), static_cast<qsizetype>(ascii.size()));
}

std::string_view without_plus(std::string_view text) {
    return text.starts_with('+') ? text.substr(1) : text;
}

// For a number beyond the range of double: whether it is too large (else too close to zero).
// The decimal order of magnitude is where the first significant digit sits, plus the exponent.
bool magnitude_overflows(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long order = 0;
    if (e != std::string_view::npos) {
        const std::string_view exponent = without_plus(number.substr(e + 1));
        const bool negative = exponent.starts_with('-');
        // Only its sign and rough size matter; clamp so that no digit string overflows.
        for (char c : negative ? exponent.substr(1) : exponent)
            order = std::min(order * 10 + (c - '0'), 1'000'000'000LL);
        if (negative) order = -order;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) return false;
    order += first < point ? static_cast<long long>(point - first)
                           : -static_cast<long long>(first - point) + 1;
    return order > 0;
}

}  // namespace

std::optional<double> parse_float_text(const QString& text) {
    static const QRegularExpression FLOAT(
        QStringLiteral(
            "^[+-]?(([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?|inf|infinity|nan)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto ascii = ascii_number_text(text);
    if (!ascii || !FLOAT.match(latin1(*ascii)).hasMatch()) return std::nullopt;
    const std::string_view number = without_plus(*ascii);
    double value = 0.0;
    // from_chars ignores the C locale that the toolkit may have switched to a decimal comma.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        const bool negative = number.starts_with('-');
        const double magnitude = magnitude_overflows(negative ? number.substr(1) : number)
                                     ? std::numeric_limits<double>::infinity()
                                     : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

double display_duration_seconds(const QString& text) {
    return parse_float_text(text).value_or(DEFAULT_DISPLAY_DURATION_SECONDS);
}

}  // namespace quorvel
