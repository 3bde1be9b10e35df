#pragma once

#include <array>
#include <opencv2/core/mat.hpp>
#include <optional>
#include <string>
#include <vector>

#include "decode/dispatch.h"
#include "decode/scan_pipeline.h"

namespace quorvel::bench {

// One frame step with the engine halves streaming: when each adapter's reads were emitted (and
// accepted at once), counted from the step's start.
struct StreamedStep {
    std::array<std::optional<double>, DISPATCH_ORDER.size()> emitted_ms{};
    std::array<int, DISPATCH_ORDER.size()> results{};
    std::array<bool, DISPATCH_ORDER.size()> failed{};
    std::optional<double> first_read_ms;  // the first emit that carried a read
    double end_ms = 0;
};

// One step as the frame loop runs it (processed frame, engine halves, acceptance), each
// adapter's reads accepted as soon as they are emitted.
StreamedStep stream_step(ScanPipeline& pipeline, const cv::Mat& frame, long long frame_count);

struct StreamedFrame {
    std::string name;
    std::vector<StreamedStep> steps;
};

// Per frame, the median time at which each adapter's reads were out and the step ended.
void print_emit_times(const std::string& title, const std::vector<StreamedFrame>& frames);

// Per frame, each adapter's raw read count in the last step ("failed" where it failed).
void print_reads_per_engine(const std::string& title, const std::vector<StreamedFrame>& frames);

}  // namespace quorvel::bench
