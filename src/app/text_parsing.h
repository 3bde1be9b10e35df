#pragma once

#include <QString>
#include <optional>

namespace quorvel {

// The outline display duration as typed, in seconds: a floating-point number with optional
// blanks around it, any Unicode decimal digit, a full stop as decimal point (a decimal comma is
// not a number), an exponent, "inf"/"infinity"/"nan" in any letter case.
std::optional<double> parse_float_text(const QString& text);

// What the frame loop uses: the parsed duration, or 1.0 s when the text is not a number.
inline constexpr double DEFAULT_DISPLAY_DURATION_SECONDS = 1.0;
double display_duration_seconds(const QString& text);

}  // namespace quorvel
