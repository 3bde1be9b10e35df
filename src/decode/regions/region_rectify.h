#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>

#include "decode/raw_result.h"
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

// Points of the rectified image in frame pixels.
Polygon to_frame_pixels(const Polygon& polygon, const cv::Matx33d& to_frame);

}  // namespace quorvel
