// The window's engines run in worker processes: a code that crashes or hangs an engine costs
// that engine's calls of one frame.
#include <QObject>
#include <functional>

#include "app/barcode_scanner_app.h"
#include "workers/worker_frame_reader.h"

namespace quorvel {

void BarcodeScannerApp::start_engine_workers(const EngineFlags& flags) {
    engine_workers_ = std::make_unique<WorkerFrameReader>();
    // Called on the stepper thread during a step.
    engine_workers_->set_status_callback([this](const std::string& text) {
        QMetaObject::invokeMethod(
            &gui_receiver_,
            [this, text] { show_status(StatusSource::Engines, QString::fromStdString(text)); },
            Qt::QueuedConnection);
    });
    engine_workers_->start(flags);
    pipeline_.set_frame_reader(std::ref(*engine_workers_));
}

}  // namespace quorvel
