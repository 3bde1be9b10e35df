#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>
#include <optional>
#include <vector>

#include "model/raw_result.h"
#include "decode/regions/region_proposals.h"

namespace quorvel {

// A proposal straightened into an upright grey image of a size the engines read well, and the
// way back from its pixels to the frame's.
struct RectifiedRegion {
    cv::Mat image;         // 8-bit grey
    cv::Matx33d to_frame;  // homography from image pixels to frame pixels
};

// Warps the proposal's quadrilateral of `grey` (8-bit) to an upright rectangle. Empty image when
// the quadrilateral is degenerate.
RectifiedRegion rectify_region(const cv::Mat& grey, const RegionProposal& proposal);

// A straightened stack (PDF417) whose rows still slope, as perspective leaves them, sheared so
// that its rows run level while its columns stay upright. Nothing when the region holds too few
// row edges to be a stack, or when its rows already run level.
std::optional<RectifiedRegion> rows_levelled(const RectifiedRegion& region);

// An image of upright bars squeezed to at most `lines` rows, each the mean of the rows it covers:
// bars look the same all along, so noise averages away and the bars stay.
struct Squeezed {
    cv::Mat image;
    double line_height = 1;  // rows of the region per line
};
Squeezed squeezed(const cv::Mat& region, int lines);

// Results read on a squeezed image, placed back on the image it was squeezed from.
std::vector<RawResult> unsqueezed(std::vector<RawResult> results, double line_height);

// Points of the rectified image in frame pixels.
Polygon to_frame_pixels(const Polygon& polygon, const cv::Matx33d& to_frame);

}  // namespace quorvel
