/*
 * Runs decode steps one at a time on a worker thread, driven by three flags: armed_ keeps steps
 * coming, wanted_ means one is due, and busy_ means one is running. A new frame or the timer leads
 * to try_start, which hands the frame to run_step; the results return to the GUI thread, and
 * step_ended starts the timer again.
 */
#include "app/frame_stepper.h"

#include <algorithm>
#include <exception>

#include "decode/preprocess.h"
#include "decode/scan_pipeline.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {
constexpr long long FRAME_DIAGNOSTIC_EVERY = 10;
}  // namespace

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
    wanted_ = true;
    try_start();
}

// busy_ is left alone because a running step still ends by itself. If arm() is called meanwhile,
// wanted_ stays set and step_ended starts the next step at once.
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
    // Sequence 0 means no frame yet. Here wanted_ stays set, so frame_arrived retries when a new
    // frame comes.
    if (frame.sequence == 0 || frame.sequence == last_sequence_) return;
    wanted_ = false;
    last_sequence_ = frame.sequence;
    try {
        hooks_.before_step();
    } catch (const std::exception& e) {
        hooks_.failed(e.what());
        return;
    }
    ++pipeline_.frame_count;
    if (pipeline_.frame_count % FRAME_DIAGNOSTIC_EVERY == 0)
        diag("[DEBUG] フレーム処理: " + std::to_string(pipeline_.frame_count));
    note_step_start();
    busy_ = true;
    // The input is made here, on the GUI thread, before the worker starts; mutable lets the lambda
    // move it out.
    thread_.run([this, input = pipeline_.make_input(frame.image, cv::Mat()),
                 camera_frame = static_cast<long long>(frame.sequence)]() mutable {
        run_step(std::move(input), camera_frame);
    });
}

void FrameStepper::note_step_start() {
    const auto now = std::chrono::steady_clock::now();
    if (last_start_) {
        const double period = std::chrono::duration<double>(now - *last_start_).count();
        // A step that waited for the camera or a pause says little about the pace: the average
        // follows a slower machine within a few steps and shrugs off one long gap.
        step_period_ = step_period_ == 0
                           ? std::min(period, MAX_PERIOD_SECONDS)
                           : (1 - PERIOD_SMOOTHING) * step_period_ +
                                 PERIOD_SMOOTHING * std::min(period, MAX_PERIOD_SECONDS);
        pipeline_.set_step_period(step_period_);
    }
    last_start_ = now;
}

void FrameStepper::run_step(FrameInput input, long long camera_frame) {
    // Copied out so that the callback run on the GUI thread holds its own value and does not touch
    // the worker's input.
    const long long frame_count = input.frame_count;
    read_for_gui(gui_,
                 [&](const ReadsEmitter& to) {
                     input.processed = _preprocess_frame(input.frame);
                     pipeline_.read_frame_streaming(input, to);
                 },
                 {[this, frame_count, camera_frame](const AdapterReads& reads) {
                      pipeline_.accept_reads(reads, frame_count, camera_frame);
                  },
                  hooks_.failed, [this] { step_ended(); }});
}

void FrameStepper::step_ended() {
    busy_ = false;
    ++steps_ended_;
    if (wanted_)
        try_start();
    else if (armed_)
        timer_.start();
}

}  // namespace quorvel
