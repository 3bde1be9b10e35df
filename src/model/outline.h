#pragma once

#include <vector>

#include <opencv2/core/types.hpp>

namespace quorvel {

// Corner points in pixels of the unmirrored frame. Most engines give whole numbers;
// OpenCV's detectors give fractions, which are kept and truncated only when drawn.
using Polygon = std::vector<cv::Point2f>;

// Whether two outlines lie on one symbol: their areas, each grown by a margin that scales with
// its symbol, overlap by at least a share of the smaller one, so tilted neighbours whose upright
// boxes overlap stay two spots. An outline that is only a line (ZBar gives the extent of its
// scan lines) grows into a thin strip.
//
// Reads of a linear symbol (`linear`) outline only the rows that decoded, which may be far apart
// across the bars of one symbol: two such outlines are one spot too when they run the same way
// over the same stretch and the gap across the bars between them is smaller than the lowest bars
// a linear symbology allows.
bool same_spot(const Polygon& a, const Polygon& b, bool linear = false);

}  // namespace quorvel
