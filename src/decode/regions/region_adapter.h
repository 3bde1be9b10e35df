#pragma once

#include "decode/acceptance.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

// Engine half of the region stage, with ZXing-C++ and, where built in, ZBar.
EngineOutcome read_with_regions(const FrameInput& input);

// Acceptance half: each read goes through the acceptance of the engine that made it, so it
// carries that engine's label and passes the same gates as the engine's own reads.
int accept_regions(const EngineOutcome& outcome, AcceptContext& ctx);

}  // namespace quorvel
