#pragma once

#include "judge/read.h"
#include "decode/frame_input.h"
#include "model/raw_result.h"

namespace quorvel {

bool probe_libdmtx();

// Engine half of `_detect_datamatrix_with_libdmtx`: the "Original" then the "OTSU" image,
// stopping at the first that yields; nothing when "Data Matrix" is off.
EngineOutcome read_with_libdmtx(const FrameInput& input);

// Typing half: repeated texts removed, label "DATA_MATRIX".
void type_libdmtx_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                        std::vector<Read>& reads);

}  // namespace quorvel
