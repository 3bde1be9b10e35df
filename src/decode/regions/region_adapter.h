#pragma once

#include "judge/read.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

// Engine half of the region stage, with ZXing-C++ and, where built in, ZBar.
EngineOutcome read_with_regions(const FrameInput& input);

// Typing half: each read is typed by the adapter of the engine that made it, as its witness.
void type_region_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                       std::vector<Read>& reads);

}  // namespace quorvel
