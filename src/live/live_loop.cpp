/*
 * Ties one camera capture to the pace, the frame steps and the quick looks, with the decisions
 * made on the GUI thread. The capture thread's listener posts events to gui_, and
 * on_capture_event() passes camera changes to the owner and frames to frame_arrived(). There the
 * frame is sketched for the pace before the stepper and looker ask, through their due hooks,
 * whether to work on it. Their started and ended hooks report back to the pace, which shapes its
 * next answers.
 */
#include "live/live_loop.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <string>

#include "decode/scan_pipeline.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

// The workers' hooks copy the accepted callback from events_, which is initialised before them;
// the parameter has been moved from by then. Without pacing the due hooks are null, which both
// workers take as due.
LiveLoop::LiveLoop(ScanPipeline& pipeline, Clock& clock, Events events, bool paced)
    : pipeline_(pipeline),
      clock_(clock),
      events_(std::move(events)),
      stepper_(pipeline,
               {[this] { return newest(); },
                [this](const std::string& what) { events_.failed(what); },
                paced ? std::function<bool()>([this] { return pace_.step_due(clock_.now()); })
                      : nullptr,
                [this] { pace_.step_started(clock_.now()); },
                [this](const AcceptTally& tally) { pace_.step_ended(tally, clock_.now()); },
                events_.accepted}),
      looker_(pipeline,
              {[this] { return newest(); },
               paced ? std::function<bool()>([this] { return pace_.look_due(clock_.now()); })
                     : nullptr,
               [this] { pace_.look_started(clock_.now()); },
               [this](const AcceptTally& tally) {
                   pace_.look_ended(tally, clock_.now(), codes_shown());
               },
               events_.accepted}) {}

std::vector<Polygon> LiveLoop::codes_shown() const {
    std::vector<Polygon> outlines;
    for (const auto* shown : {&pipeline_.judge.registry.active_detections(),
                              &pipeline_.judge.registry.known_detections()})
        for (const ActiveDetection& code : *shown) outlines.push_back(code.bbox);
    return outlines;
}

LiveLoop::~LiveLoop() { stop(); }

CapturedFrame LiveLoop::newest() const { return capture_ ? capture_->newest() : CapturedFrame{}; }

void LiveLoop::start(std::unique_ptr<Camera> camera, bool is_file, CaptureThread::Opener reopen,
                     CaptureTiming timing) {
    stop();
    const int generation = ++generation_;
    auto listener = [this, generation](CaptureEvent event) {
        // A burst of frames asks for one look: the newest is taken and the rest skipped.
        if (event == CaptureEvent::Frame && frame_pending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            &gui_,
            [this, generation, event] {
                if (generation == generation_) on_capture_event(event);
            },
            Qt::QueuedConnection);
    };
    // A frame event left queued by the earlier capture fails the generation check and so does not
    // clear this flag. Left set, it would make the listener swallow the new capture's frames.
    frame_pending_ = false;
    pace_ = Pace{};
    capture_ = std::make_unique<CaptureThread>(std::move(camera), is_file, std::move(reopen),
                                               std::move(listener), timing);
    stepper_.arm();
    looker_.arm();
}

void LiveLoop::stop() {
    stepper_.disarm();
    looker_.disarm();
    capture_.reset();
    ++generation_;
}

// Ends come back as queued calls, so busy() can only turn false while events are processed here.
// Call stop() first: workers still armed can begin again and use up the limit.
bool LiveLoop::finish_work(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (stepper_.busy() || looker_.busy()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The hand-overs of the last reads are queued before each end.
    QCoreApplication::processEvents();
    return true;
}

void LiveLoop::on_capture_event(CaptureEvent event) {
    if (event != CaptureEvent::Frame) {
        events_.camera(event);
        return;
    }
    // Cleared before the newest frame is fetched, so a frame landing during the handling posts its
    // own event instead of being missed.
    frame_pending_ = false;
    frame_arrived();
}

void LiveLoop::frame_arrived() {
    const CapturedFrame frame = newest();
    if (frame.sequence == 0) return;
    SceneSketch sketch;
    try {
        sketch = sketch_scene(frame.picture.small, frame.picture.size);
    } catch (const std::exception& e) {
        // A frame the sketch cannot take counts as showing nothing new; the steps still read it.
        diag_error(std::string("[シーン検出エラー] ") + e.what());
    }
    // The background's cheap reads need an engine of the quick looks.
    pace_.set_quick_reads(pipeline_.flags().ZXING_AVAILABLE || pipeline_.has_barcode_detector());
    pace_.saw(sketch, clock_.now());
    events_.frame();
    // The stepper asks first: a step that starts marks the background as served, which spares the
    // looker a background look at the same frame.
    stepper_.frame_arrived();
    looker_.frame_arrived();
}

}  // namespace quorvel
