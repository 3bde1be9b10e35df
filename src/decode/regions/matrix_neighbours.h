#pragma once

#include <functional>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "decode/zxing_cascade.h"
#include "model/raw_result.h"

namespace quorvel {

// Reads every matrix symbol of a straightened region. Symbols printed a few modules apart
// (a sheet of labels, a row of parts) fall into one region, and the engine reads at most one of
// them per call, or none where a neighbour's modules confuse its detector. So:
//  - each symbol read is painted over with the paper's brightness and the region read again,
//    until a call gives nothing new;
//  - where the region holds several separate symbol-sized blobs of modules, each blob not yet
//    read is read on its own, with a quiet zone of paper around it.
// `afford` is asked before each further engine call with the image it will read; positions
// are in pixels of `region`.
std::vector<RawResult> read_matrix_neighbours(const cv::Mat& region, const ZxingEngine& zxing,
                                              const ZxingRead& read,
                                              const std::function<bool(const cv::Mat&)>& afford);

// The separate symbol-sized blobs of dark modules in an 8-bit grey region, largest first, each
// with a module of its surroundings; none when the region holds fewer than two.
struct SymbolBlobs {
    std::vector<cv::Rect> boxes;
    double module_px = 0;  // the most common run of one colour along the rows
};
SymbolBlobs symbol_blobs(const cv::Mat& region);

}  // namespace quorvel
