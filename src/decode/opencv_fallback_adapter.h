#pragma once

#include <optional>
#include <string>

#include "decode/acceptance.h"
#include "decode/frame_input.h"
#include "decode/opencv_detectors.h"
#include "model/raw_result.h"

namespace quorvel {

// Label of a barcode detector read on the fallback path: the integer type table,
// "Unknown(n)" for a number without a row, "Unknown" for none.
std::string _get_opencv_barcode_type_name(std::optional<int> code_type);

// Engine half of `_detect_with_opencv_code39_first`: the QR detector (while "QR Code" is on),
// then the barcode detector, on the processed frame.
EngineOutcome read_with_opencv_fallback(const FrameInput& input, OpenCvDetectors& detectors);

// Acceptance half: "QR CODE" reads, then barcode candidates, with the set of published texts.
int accept_opencv_fallback(const EngineOutcome& outcome, AcceptContext& ctx);

}  // namespace quorvel
