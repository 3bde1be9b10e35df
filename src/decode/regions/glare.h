#pragma once

#include <opencv2/core/mat.hpp>

#include "decode/regions/region_rectify.h"

// Glare: a bright, often saturated spot or band of light across a code on a glossy label. Inside
// it the engines' binarisers lose the marks, and a scan line through it loses the bars it
// saturates.

namespace quorvel {

// Whether the 8-bit grey region holds a glare: enough pixels at the top of the scale that light,
// not paper, put them there.
bool has_glare(const cv::Mat& region);

// The region with its contrast normalised tile by tile (CLAHE): bars and modules under a bright
// haze get back the contrast the engines' binarisers need.
cv::Mat contrast_levelled(const cv::Mat& region);

// An upright bars region squeezed to at most `lines` lines, each column of a line the mean of
// its band's unsaturated pixels only (of the whole column's, where the band is saturated there),
// then normalised along the line to its local dark and light levels: a scan line steps over the
// runs glare saturates and takes those bars from the rows the glare left alone.
Squeezed lines_over_glare(const cv::Mat& region, int lines);

}  // namespace quorvel
