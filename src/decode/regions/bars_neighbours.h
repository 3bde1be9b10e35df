#pragma once

#include <functional>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "decode/zxing_cascade.h"
#include "model/raw_result.h"

namespace quorvel {

// Reads what stands beside the linear symbols read in a straightened bars region (bars upright).
// Two symbols printed in one row, touching or a few modules apart, fall into one region; the
// engine reads the one with a quiet zone on its far side and takes the other's bars, which have
// none on the shared side, for noise. So the columns of every linear symbol read are painted over
// with the paper's brightness, from the top of the region to its bottom, which gives the
// neighbour paper where the first one stood, and the region is read again until nothing new is
// read. `reads` are those of `region` so far; returns only the new ones, positions in pixels of
// `region`. `afford` is asked before each engine call with the image it will read.
std::vector<RawResult> read_beside_bars(const cv::Mat& region, const std::vector<RawResult>& reads,
                                        const ZxingEngine& zxing, const ZxingRead& read,
                                        const std::function<bool(const cv::Mat&)>& afford);

// Reads EAN/UPC symbols printed with too little paper beside them for the engine (two in one row,
// touching or a few modules apart, or one hemmed in by print): none has a quiet zone on the
// shared side. Each symbol has a known number of bars (EAN-13 and UPC-A 30, EAN-8 22), so where
// a stretch of bars holds as many as one or two of them, each symbol's columns are read alone,
// everything else painted over with paper; where two touch, their bars at the join run together
// and are parted in the middle. Positions in
// pixels of `region`; `afford` is asked before each engine call.
std::vector<RawResult> read_split_pair(const cv::Mat& region, const ZxingEngine& zxing,
                                       const ZxingRead& read,
                                       const std::function<bool(const cv::Mat&)>& afford);

}  // namespace quorvel
