#pragma once

#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <string_view>

namespace quorvel::scan {

// Frame `index` of a hand-held camera's burst of a still: the still shaken by up to a pixel each
// way and given fresh sensor noise. The frame depends only on the seed, the image's file name and
// the index, so a run is repeatable and an image gets the same frames wherever it is listed.
cv::Mat noisy_burst_frame(const cv::Mat& still, std::uint64_t seed, std::string_view name,
                          int index);

}  // namespace quorvel::scan
