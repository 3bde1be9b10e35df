#pragma once

#include <opencv2/core/mat.hpp>

#include <cstddef>

#include "model/outline.h"
#include "model/raw_result.h"

namespace quorvel {

// ITF shorter than an ITF-14, which ZBar reads without checking a quiet zone, so that parts of
// longer symbols and bars in print pass for it. Print asks for a quiet zone of ten modules; the
// module here is estimated from the read's extent, which runs long on a turned symbol, so four
// estimated modules are what a tight label's eight still show, while a part of a longer symbol
// has bars within a module or two of its ends.
inline constexpr std::size_t SHORT_ITF_BELOW = 14;
inline constexpr double ITF_QUIET_ZONE_MODULES = 4.0;
bool is_short_itf(const RawResult& read);
// The modules across an ITF of `digits` digits: a digit is three narrow and two wide elements
// (8 modules with wide ones of 2.5), the start and stop patterns add 8.5.
double itf_modules(std::size_t digits);

// Whether the bars that a linear read spans end in a clear margin on both sides: along rows (or
// columns, for an outline taller than wide) through the outline, no pixel within `modules`
// modules beyond either end is as dark as the middle of the bars' own contrast. A margin that
// runs off the picture is not seen, so it does not count, and neither does an outline of a
// single line, which may be a chord across a turned symbol. `grey` is 8-bit.
bool has_quiet_zone(const cv::Mat& grey, const Polygon& outline, double module_px, double modules);

}  // namespace quorvel
