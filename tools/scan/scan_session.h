#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <opencv2/core/mat.hpp>

#include "bookkeeping/clock.h"
#include "decode/scan_pipeline.h"
#include "results/publication.h"
#include "results/settings.h"
#include "scan/read_output.h"
#include "workers/worker_frame_reader.h"

namespace quorvel::scan {

// Stands in for the camera's pace: one frame step every 100 ms, starting from the real time.
class SimulatedClock final : public Clock {
public:
    SimulatedClock() : now_(std::chrono::system_clock::now()) {}
    TimePoint now() override { return now_; }
    void advance(std::chrono::milliseconds step) { now_ += step; }

private:
    TimePoint now_;
};

struct SessionConfig {
    Settings settings;
    std::set<std::string> without;  // engines run as if absent
    std::optional<std::filesystem::path> log_dir;
    bool in_process = false;
};

// The window's pipeline without the window: frame steps over still images, videos or a camera.
class ScanSession {
public:
    static constexpr std::chrono::milliseconds FRAME_INTERVAL{100};

    ScanSession(const SessionConfig& config, CollectingSink& sink);
    ~ScanSession();

    // Forgets repeats and pending ITF sightings, as for a new, unrelated input.
    void forget_reads();

    // One frame step: preprocess, detectors on the first frame, count, decode; then time moves on.
    void step(const cv::Mat& frame, std::chrono::milliseconds interval = FRAME_INTERVAL);

    const EngineFlags& flags() const { return pipeline_->flags(); }

private:
    Settings settings_;
    SimulatedClock clock_;
    Publisher publisher_;
    std::unique_ptr<ScanPipeline> pipeline_;
    std::unique_ptr<WorkerFrameReader> workers_;
};

}  // namespace quorvel::scan
