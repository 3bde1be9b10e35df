#pragma once

#include <optional>
#include <string>

#include "judge/read.h"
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

// Typing half: "QR CODE" reads, then barcode candidates whose text no earlier read has.
void type_opencv_fallback_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                                std::vector<Read>& reads);

}  // namespace quorvel
