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
bool same_spot(const Polygon& a, const Polygon& b);

// The mean of an outline's corners; the origin for an empty outline.
cv::Point2f centre_of(const Polygon& outline);

}  // namespace quorvel
