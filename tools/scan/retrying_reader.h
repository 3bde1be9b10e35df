#pragma once

#include <functional>
#include <string>

#include "decode/scan_pipeline.h"

namespace quorvel::scan {

// Runs a frame's engine halves for the tool, whose answer must not depend on load or on an
// engine's bad moment: when an adapter comes back failed, the whole frame is read once more
// (its worker has restarted by then, and which adapters run depends on the others' counts),
// and whatever is still lost, or was cut to fit, is reported instead of silently missing.
class RetryingReader {
  public:
    using LossReport = std::function<void(AdapterId, const std::string& why)>;

    RetryingReader(FrameReader inner, LossReport report)
        : inner_(std::move(inner)), report_(std::move(report)) {}

    // Emits only once the frame's answer is settled, so a retry never follows reads already
    // accepted.
    void operator()(const FrameInput& input, const AdapterTable& adapters,
                    const ReadsEmitter& emit) const;

  private:
    FrameReader inner_;
    LossReport report_;
};

}  // namespace quorvel::scan
