// The window's engines run in worker processes: a code that crashes or hangs an engine costs
// that engine's calls of one frame, and the window keeps painting while a frame is decoded.
#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>

#include "app/barcode_scanner_app.h"
#include "workers/worker_frame_reader.h"

namespace quorvel {

namespace {
// How often a waiting frame step lets the window repaint.
constexpr std::chrono::milliseconds PAINT_INTERVAL{16};
}  // namespace

void BarcodeScannerApp::start_engine_workers(const EngineFlags& flags) {
    engine_workers_ = std::make_unique<WorkerFrameReader>();
    engine_workers_->set_status_callback([this](const std::string& text) {
        show_status(StatusSource::Engines, QString::fromStdString(text));
    });
    // Clicks and keys wait until the step ends, so a button still acts between steps only.
    engine_workers_->set_wait_callback(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }, PAINT_INTERVAL);
    engine_workers_->start(flags);
    pipeline_.set_frame_reader(std::ref(*engine_workers_));
}

}  // namespace quorvel
