#include "app/frame_stepper.h"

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
    busy_ = true;
    thread_.run([this, input = pipeline_.make_input(frame.image, cv::Mat())]() mutable {
        run_step(std::move(input));
    });
}

void FrameStepper::run_step(FrameInput input) {
    const long long frame_count = input.frame_count;
    read_for_gui(gui_,
                 [&](const ReadsEmitter& to) {
                     input.processed = _preprocess_frame(input.frame);
                     pipeline_.read_frame_streaming(input, to);
                 },
                 {[this, frame_count](const AdapterReads& reads) {
                      pipeline_.accept_reads(reads, frame_count);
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
