#pragma once

#include <opencv2/core/mat.hpp>
#include <vector>

#include "model/code_types.h"
#include "model/raw_result.h"
#include "decode/zxing_cascade.h"

namespace quorvel {

// ZXing-C++'s reads of the place where another engine read a barcode: the quadrilateral
// `outline` of `grey` (8-bit), given a quiet zone, straightened and read for the switched-on
// linear formats. Positions in frame pixels. A second opinion on that engine's text.
std::vector<RawResult> second_look(const cv::Mat& grey, const Polygon& outline,
                                   const CodeTypeSwitches& code_types, const ZxingEngine& zxing);

}  // namespace quorvel
