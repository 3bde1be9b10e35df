#pragma once

#include "decode/acceptance.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

bool probe_libdmtx();

// Engine half of `_detect_datamatrix_with_libdmtx`: the "Original" then the "OTSU" image,
// stopping at the first that yields; nothing when "Data Matrix" is off.
EngineOutcome read_with_libdmtx(const FrameInput& input);

// Acceptance half: repeated texts removed, label "DATA_MATRIX", shared tail.
int accept_libdmtx(const EngineOutcome& outcome, AcceptContext& ctx);

}  // namespace quorvel
