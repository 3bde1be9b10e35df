#pragma once

#include <opencv2/core/mat.hpp>

#include "model/outline.h"

namespace quorvel {

// Whether the bars that a linear read spans end in a clear margin on both sides: along rows (or
// columns, for an outline taller than wide) through the outline, no pixel within `modules`
// modules beyond either end is as dark as the middle of the bars' own contrast. A margin that
// runs off the picture is not seen, so it does not count, and neither does an outline of a
// single line, which may be a chord across a turned symbol. `grey` is 8-bit.
bool has_quiet_zone(const cv::Mat& grey, const Polygon& outline, double module_px, double modules);

}  // namespace quorvel
