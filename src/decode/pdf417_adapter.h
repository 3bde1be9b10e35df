#pragma once

#include "decode/acceptance.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

// Engine half of `_detect_with_pdf417_decoder`: the first symbol's text of the whole frame.
EngineOutcome read_with_pdf417_decoder(const FrameInput& input);

// Acceptance half: publishes the first text as "PDF417", no outline; returns 1 or 0.
int accept_pdf417_decoder(const EngineOutcome& outcome, AcceptContext& ctx);

}  // namespace quorvel
