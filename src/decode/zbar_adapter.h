#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "judge/read.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

// Whether ZBar can be used; `supports_pdf417` tells whether its symbol table has PDF417.
bool probe_zbar(bool& supports_pdf417);

// Engine half of `_detect_with_zbar`: the whole frame, then the CLAHE, Otsu and sharpening
// passes (skipped once a PDF417 is in the list). Results in pass order; read_count is their number.
EngineOutcome read_with_zbar(const FrameInput& input);

// Decodes the four images on two threads instead of one after the other; the result is the
// same. The ZBar worker turns it on: there the passes are the longest engine call of a frame.
void set_zbar_passes_side_by_side(bool on);

// Decodes one 8-bit grey image with ZBar's default symbologies; raw results, positions in the
// image's pixels. The region stage reads its straightened regions with it.
std::vector<RawResult> scan_with_zbar(const cv::Mat& grey);

// Typing half: UTF-8, labels, switches, the EAN-13 leading-zero rule.
void type_zbar_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                     std::vector<Read>& reads);

}  // namespace quorvel
