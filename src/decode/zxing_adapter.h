#pragma once

#include "judge/read.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

bool probe_zxing();

// Engine half of `_detect_with_zxing`: the six-read cascade; results of the last read that ran,
// positions in frame pixels.
EngineOutcome read_with_zxing(const FrameInput& input);

// Typing half: labels as ZXing-C++'s format names; a held place read again is a view of its own.
void type_zxing_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                      std::vector<Read>& reads);

}  // namespace quorvel
