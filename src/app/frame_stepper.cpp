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
    thread_ = std::thread([this] { run_thread(); });
}

FrameStepper::~FrameStepper() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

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
    {
        std::lock_guard lock(mutex_);
        job_ = pipeline_.make_input(frame.image, cv::Mat());
    }
    wake_.notify_all();
}

void FrameStepper::run_thread() {
    for (;;) {
        FrameInput input;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || job_.has_value(); });
            if (quit_) return;
            input = std::move(*job_);
            job_.reset();
        }
        const long long frame_count = input.frame_count;
        std::string failure;
        try {
            input.processed = _preprocess_frame(input.frame);
            pipeline_.read_frame_streaming(input, [this, frame_count](AdapterReads reads) {
                QMetaObject::invokeMethod(
                    &gui_,
                    [this, frame_count, reads = std::move(reads)] {
                        try {
                            pipeline_.accept_reads(reads, frame_count);
                        } catch (const std::exception& e) {
                            hooks_.failed(e.what());
                        }
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown failure";
        }
        QMetaObject::invokeMethod(
            &gui_,
            [this, failure] {
                if (!failure.empty()) hooks_.failed(failure);
                step_ended();
            },
            Qt::QueuedConnection);
    }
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
