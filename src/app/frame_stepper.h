#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>

#include "app/engine_thread.h"
#include "capture/newest_frame.h"
#include "decode/frame_input.h"

namespace quorvel {

class ScanPipeline;

// Frame steps at their own pace beside the preview: one at a time, each on the newest camera
// frame, the next armed 100 ms after the previous one ended. The engine halves run on the
// stepper's own thread; each adapter's reads come back to the GUI thread as soon as they are
// known, where their acceptance runs in dispatch order. The GUI thread never waits for an engine.
class FrameStepper {
  public:
    static constexpr int STEP_INTERVAL_MS = 100;

    struct Hooks {
        std::function<CapturedFrame()> newest_frame;
        // On the GUI thread before the first step decodes (the detectors are made here).
        std::function<void()> before_step;
        // A failure of a step; the step counts as ended.
        std::function<void(const std::string&)> failed;
    };

    FrameStepper(ScanPipeline& pipeline, Hooks hooks);
    // Waits for a step still running: its engines use the pipeline.
    ~FrameStepper();
    FrameStepper(const FrameStepper&) = delete;
    FrameStepper& operator=(const FrameStepper&) = delete;

    // Steps from now on, the first on the next frame; a step still running ends first.
    void arm();
    // No further steps. A step already running ends and its reads are still accepted.
    void disarm();
    // A new frame is in the slot: a step that waits for one starts now.
    void frame_arrived();
    // The armed step is due (the timer calls this): on the newest frame, or the next one when
    // the newest was decoded already.
    void step_due();

    bool busy() const { return busy_; }
    std::uint64_t steps_ended() const { return steps_ended_; }
    QTimer& timer() { return timer_; }

  private:
    // How much each step moves the average step period, and the longest period it counts.
    static constexpr double PERIOD_SMOOTHING = 0.3;
    static constexpr double MAX_PERIOD_SECONDS = 3.0;

    void try_start();
    void note_step_start();
    void run_step(FrameInput input, long long camera_frame);
    void step_ended();

    ScanPipeline& pipeline_;
    Hooks hooks_;
    QTimer timer_;
    QObject gui_;  // the GUI-thread receiver of everything the stepper thread hands back

    // GUI thread only.
    bool armed_ = false;
    bool wanted_ = false;
    bool busy_ = false;
    std::uint64_t last_sequence_ = 0;
    std::uint64_t steps_ended_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_start_;
    double step_period_ = 0;

    EngineThread thread_;  // last: a step still running ends before the rest goes
};

}  // namespace quorvel
