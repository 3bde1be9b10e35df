#pragma once

#include <array>
#include <functional>
#include <vector>
#include <string_view>

#include "judge/read.h"
#include "model/code_types.h"
#include "decode/frame_input.h"
#include "decode/opencv_detectors.h"
#include "model/raw_result.h"

namespace quorvel {

// The symbologies OpenCV's barcode detector can read (its type texts, by switch name). Running
// it for any other switch only adds the chance of a wrong read.
inline constexpr std::array<std::string_view, 4> OPENCV_BARCODE_SYMBOLOGIES = {
    "EAN-13", "EAN-8", "UPC-A", "UPC-E"};

// The detector decodes EAN/UPC only, and now and then finds a valid EAN/UPC text in the bars of
// another symbology; it finds the bars of other symbologies too, and leaves them undecoded. A
// second engine's reads of the place of each symbol it found (frame grey, the symbol's outline,
// the switches) tell: they come back beside the detector's reads, marked as evidence only. Dispatch
// accepts those of other symbologies as the region stage's reads; EAN/UPC ones stay evidence.
using SecondLook = std::function<std::vector<RawResult>(
    const cv::Mat& grey, const Polygon& outline, const CodeTypeSwitches& code_types)>;

// Engine half of `_detect_with_opencv_barcode`: the barcode detector on the processed frame,
// then `look` (where given) at each symbol found, decoded or not.
EngineOutcome read_with_opencv_barcode(const FrameInput& input, OpenCvDetectors& detectors,
                                       const SecondLook& look = {});

// Typing half: labels through the OpenCV type-name table, switch test, whole-pixel outlines.
void type_opencv_barcode_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                               std::vector<Read>& reads);

}  // namespace quorvel
