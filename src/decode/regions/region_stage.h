#pragma once

#include <functional>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "decode/frame_input.h"
#include "model/raw_result.h"
#include "decode/zxing_cascade.h"

// The region stage: reads codes anywhere in the frame, beyond the whole-frame reads and the
// centre crops of the other adapters, by straightening the places that look like codes.

namespace quorvel {

// The engines behind function objects, so tests can see what each region was read with.
struct RegionEngines {
    ZxingEngine zxing;
    // ZBar over an 8-bit grey image with its default symbologies; empty without ZBar.
    using ZbarEngine = std::function<std::vector<RawResult>(const cv::Mat& grey)>;
    ZbarEngine zbar;
};

// The number the stage's ZXing-C++ reads carry as their `pass`.
inline constexpr int REGION_ZXING_READ = 1;

// Regions are read best first until the images the engines were given add up to this many
// pixels, so a frame's cost stays bounded however many code-like places it shows.
inline constexpr double REGION_PIXEL_BUDGET = 1.2e6;

// Proposes regions (away from input.skip_outlines), straightens each, reads it with ZXing-C++
// for every switched-on format and, for bars ZXing-C++ could not read, with ZBar. Positions in
// frame pixels; read_count is the number of results.
EngineOutcome read_regions(const FrameInput& input, const RegionEngines& engines);

}  // namespace quorvel
