#pragma once

#include <array>
#include <string_view>

#include "decode/acceptance.h"
#include "decode/frame_input.h"
#include "decode/opencv_detectors.h"
#include "decode/raw_result.h"

namespace quorvel {

// The symbologies OpenCV's barcode detector can read (its type texts, by switch name). Running
// it for any other switch only adds the chance of a wrong read.
inline constexpr std::array<std::string_view, 4> OPENCV_BARCODE_SYMBOLOGIES = {
    "EAN-13", "EAN-8", "UPC-A", "UPC-E"};

// Engine half of `_detect_with_opencv_barcode`: the barcode detector on the processed frame.
EngineOutcome read_with_opencv_barcode(const FrameInput& input, OpenCvDetectors& detectors);

// Acceptance half: labels through the OpenCV type-name table, switch test, shared tail.
int accept_opencv_barcode(const EngineOutcome& outcome, AcceptContext& ctx);

}  // namespace quorvel
