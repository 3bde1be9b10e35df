#pragma once

#include <functional>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "model/outline.h"
#include "model/raw_result.h"

namespace quorvel {

// An engine over one 8-bit grey image; positions in the image's pixels.
using GreyEngine = std::function<std::vector<RawResult>(const cv::Mat& grey)>;

// Another engine's look at a place where a read waits for its second witness: the place
// straightened with a quiet zone and then wider across its bars, each at a few scales, as it
// stands and with its contrast levelled. The views differ in what an engine's own binarisation
// gets to see, so a symbol that one engine read on a still scene is tried by another one on the
// views it reads best. The first view that reads answers; positions in frame pixels. Costs a
// dozen small reads at most, and only where a read waits.
std::vector<RawResult> read_held_place(const cv::Mat& grey, const Polygon& outline,
                                       const GreyEngine& engine);

}  // namespace quorvel
