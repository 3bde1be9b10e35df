#pragma once

#include "decode/acceptance.h"
#include "decode/frame_input.h"
#include "decode/opencv_detectors.h"
#include "decode/raw_result.h"

namespace quorvel {

// Engine half of `_detect_with_opencv_barcode`: the barcode detector on the processed frame.
EngineOutcome read_with_opencv_barcode(const FrameInput& input, OpenCvDetectors& detectors);

// Acceptance half: labels through the OpenCV type-name table, switch test, shared tail.
int accept_opencv_barcode(const EngineOutcome& outcome, AcceptContext& ctx);

}  // namespace quorvel
