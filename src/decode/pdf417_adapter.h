#pragma once

#include "judge/read.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

// Engine half of `_detect_with_pdf417_decoder`: the first symbol's text of the whole frame.
EngineOutcome read_with_pdf417_decoder(const FrameInput& input);

// Typing half: the first text as "PDF417", no outline.
void type_pdf417_decoder_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                               std::vector<Read>& reads);

}  // namespace quorvel
