// The window's engines run in worker processes: a code that crashes or hangs an engine costs
// that engine's calls of one frame.
#include <QObject>
#include <functional>

#include "app/barcode_scanner_app.h"
#include "workers/worker_frame_reader.h"
#include "workers/worker_turns.h"

namespace quorvel {

namespace {

// What the user sees comes first: the live picture (this process), then quick looks, then the
// steps, whose workers take the time the other two leave. Scheduling priority steps each gives up.
constexpr int QUICK_LOOK_PRIORITY_DROP = 2;
constexpr int STEP_PRIORITY_DROP = 3;

}  // namespace

void BarcodeScannerApp::start_engine_workers(const EngineFlags& flags,
                                             const std::filesystem::path& program) {
    const std::filesystem::path worker =
        program.empty() ? WorkerFrameReader::default_worker_program() : program;
    WorkerPolicy steps;
    steps.critical_path_priority_drop += STEP_PRIORITY_DROP;
    steps.off_critical_path_priority_drop += STEP_PRIORITY_DROP;
    steps.run_ahead_priority_drop += STEP_PRIORITY_DROP;
    engine_workers_ = std::make_unique<WorkerFrameReader>(steps, worker);
    // Called on the stepper thread during a step, or on the picture reader's.
    engine_workers_->set_status_callback([this](const std::string& text) {
        QMetaObject::invokeMethod(
            &gui_receiver_,
            [this, text] { show_status(StatusSource::Engines, QString::fromStdString(text)); },
            Qt::QueuedConnection);
    });
    engine_workers_->start(flags);
    // The steps and the pictures read take turns on the one pool.
    engine_turns_ = std::make_unique<WorkerTurns>(*engine_workers_);
    pipeline_.set_frame_reader(std::ref(*engine_turns_));
    picture_reader_->set_frame_reader(std::ref(*engine_turns_));

    WorkerPolicy quick_looks;
    quick_looks.off_critical_path_priority_drop = QUICK_LOOK_PRIORITY_DROP;
    quick_look_workers_ = std::make_unique<WorkerFrameReader>(quick_looks, worker);
    quick_look_workers_->start(flags, {EngineFamily::ZXing, EngineFamily::OpenCv});
    pipeline_.set_quick_look_reader(std::ref(*quick_look_workers_));
}

}  // namespace quorvel
