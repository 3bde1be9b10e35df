#pragma once

#include "decode/acceptance.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

bool probe_zxing();

// Engine half of `_detect_with_zxing`: the six-read cascade; results of the last read that ran,
// positions in frame pixels.
EngineOutcome read_with_zxing(const FrameInput& input);

// Acceptance half: ITF gate, shared tail, labels as ZXing-C++'s format names.
int accept_zxing(const EngineOutcome& outcome, AcceptContext& ctx);

}  // namespace quorvel
