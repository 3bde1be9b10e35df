/*
 * Decodes and reads one camera frame at a time on a worker thread, while the bookkeeping stays on
 * the GUI thread. try_start() begins a step when one is wanted, none is running, the newest frame
 * is a new one and the due hook agrees. run_step() does the slow part and its reads come back as
 * queued calls. step_ended() then frees the stepper and either starts again or sets the timer,
 * whose step_due() asks anew.
 */
#include "live/frame_stepper.h"

#include <algorithm>
#include <exception>

#include "decode/scan_pipeline.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

FrameStepper::FrameStepper(ScanPipeline& pipeline, Hooks hooks)
    : pipeline_(pipeline), hooks_(std::move(hooks)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(STEP_INTERVAL_MS);
    QObject::connect(&timer_, &QTimer::timeout, &gui_, [this] { step_due(); });
}

FrameStepper::~FrameStepper() = default;

void FrameStepper::arm() {
    armed_ = true;
    // A step still running keeps the old number, so step_failed() logs its failure instead of
    // reporting it to the new run.
    ++run_;
    wanted_ = true;
    try_start();
}

void FrameStepper::disarm() {
    armed_ = false;
    wanted_ = false;
    timer_.stop();
}

void FrameStepper::frame_arrived() {
    if (wanted_) try_start();
}

void FrameStepper::step_due() {
    if (!armed_) return;
    wanted_ = true;
    try_start();
}

void FrameStepper::try_start() {
    if (!wanted_ || busy_) return;
    const CapturedFrame frame = hooks_.newest_frame();
    if (frame.sequence == 0 || frame.sequence == last_sequence_) return;
    // Not due yet: the next frame, or the armed timer, asks again.
    if (hooks_.due && !hooks_.due()) {
        // wanted_ stays set, so the next frame can retry before the timer does. An active timer is
        // left alone: restarting it on each frame would keep pushing its timeout back.
        if (!timer_.isActive()) timer_.start();
        return;
    }
    wanted_ = false;
    last_sequence_ = frame.sequence;
    FrameInput input;
    try {
        // The frame itself is decoded on the stepper's thread (run_step), not here.
        input = pipeline_.begin_step(cv::Mat());
    } catch (const std::exception& e) {
        hooks_.failed(e.what());
        return;
    }
    if (hooks_.started) hooks_.started();
    tally_ = {};
    step_start_ = std::chrono::steady_clock::now();
    busy_ = true;
    thread_.run([this, input = std::move(input), picture = frame.picture,
                 camera_frame = static_cast<long long>(frame.sequence), run = run_]() mutable {
        run_step(std::move(input), picture, camera_frame, run);
    });
}

void FrameStepper::note_step_length() {
    // The pace at full speed: the step's own length and the pause after it, whatever pause the
    // scheduler added. One long step (a machine busy elsewhere) moves the average a little.
    const double length =
        std::min(std::chrono::duration<double>(std::chrono::steady_clock::now() - step_start_)
                         .count() +
                     STEP_INTERVAL_MS / 1000.0,
                 MAX_PERIOD_SECONDS);
    // The first step sets the average outright, later ones weigh 0.3. From 0.5 s, a step of 0.9 s
    // plus the 0.1 s pause gives 0.7 * 0.5 + 0.3 * 1.0 = 0.65 s.
    step_period_ = step_period_ == 0
                       ? length
                       : (1 - PERIOD_SMOOTHING) * step_period_ + PERIOD_SMOOTHING * length;
    pipeline_.set_step_period(step_period_);
}

void FrameStepper::run_step(FrameInput input, const FramePicture& picture, long long camera_frame,
                            int run) {
    // Copied out because the accept call runs later on the GUI thread, when input may be gone.
    const long long frame_count = input.frame_count;
    read_for_gui(gui_,
                 [&](const ReadsEmitter& to) {
                     input.frame = picture.full();
                     pipeline_.read_frame_streaming(input, to);
                 },
                 {[this, frame_count, camera_frame](const AdapterReads& reads) {
                      pipeline_.accept_reads(reads, frame_count, camera_frame, &tally_);
                      if (hooks_.accepted) hooks_.accepted(reads, camera_frame);
                  },
                  [this, run](const std::string& what) { step_failed(what, run); },
                  [this] { step_ended(); }});
}

void FrameStepper::step_failed(const std::string& what, int run) {
    if (run == run_ && armed_)
        hooks_.failed(what);
    else
        diag_error("[スキャンエラー] 前回のスキャンのステップ: " + what);
}

void FrameStepper::step_ended() {
    busy_ = false;
    ++steps_ended_;
    note_step_length();
    if (hooks_.ended) hooks_.ended(tally_);
    // An arm() or a timer timeout during the step sets wanted_; the next step then begins without
    // the pause.
    if (wanted_)
        try_start();
    else if (armed_)
        timer_.start();
}

}  // namespace quorvel
