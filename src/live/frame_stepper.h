#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>

#include "live/engine_thread.h"
#include "capture/newest_frame.h"
#include "decode/frame_input.h"
#include "judge/tally.h"

namespace quorvel {

class ScanPipeline;

// Frame steps beside the preview: one at a time, each on the newest camera frame, the next
// armed 100 ms after the previous one ended and begun once the pace says a step is due. The engine halves run on the
// stepper's own thread; each adapter's reads come back to the GUI thread as soon as they are
// known, where their acceptance runs in dispatch order. The GUI thread never waits for an engine.
class FrameStepper {
  public:
    static constexpr int STEP_INTERVAL_MS = 100;

    struct Hooks {
        std::function<CapturedFrame()> newest_frame;
        // A failure of a step of the current run; the step counts as ended. A failure of a
        // step begun before the stepper was armed again is only written to the log.
        std::function<void(const std::string&)> failed;
        // Whether a step is due now (none: always), and what each step came to.
        std::function<bool()> due;
        std::function<void()> started;
        std::function<void(const AcceptTally&)> ended;
        // After each adapter's reads of a step were accepted, with the camera frame they came
        // from (none: nothing).
        std::function<void(const AdapterReads&, long long camera_frame)> accepted;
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
    void note_step_length();
    void run_step(FrameInput input, const FramePicture& picture, long long camera_frame, int run);
    void step_failed(const std::string& what, int run);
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
    std::chrono::steady_clock::time_point step_start_;
    double step_period_ = 0;
    int run_ = 0;         // counts arm(): a step knows the run it belongs to
    AcceptTally tally_;   // of the step running

    EngineThread thread_;  // last: a step still running ends before the rest goes
};

}  // namespace quorvel
