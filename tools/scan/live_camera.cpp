/*
 * Runs a camera scan from opening the source to its last reads, as one blocking call. LiveLoop
 * delivers its events while the local event loop runs, a timer polls the stop hook beside it, and
 * both end the scan through finish(). After that the capture is stopped and the work still running
 * is waited for.
 */
#include "scan/live_camera.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>

#include "capture/camera.h"
#include "live/live_loop.h"

namespace quorvel::scan {

namespace {

// How often the scan asks whether it should stop.
constexpr std::chrono::milliseconds STOP_POLL{20};
// How long the work still running at the end is waited for: the tool's worker deadlines end an
// engine that hangs well before this.
constexpr std::chrono::minutes FINISH_LIMIT{10};

}  // namespace

LiveCameraEnd scan_live_camera(ScanPipeline& pipeline, Clock& clock, const CameraSource& source,
                               const LiveCameraHooks& hooks) {
    std::unique_ptr<Camera> camera = open_camera_source(make_video_capture_camera, source);
    if (!camera) return LiveCameraEnd::NotOpened;

    QEventLoop events;
    LiveCameraEnd end = LiveCameraEnd::Stopped;
    bool ending = false;
    // The first reason to end wins: a stop noticed after a failure does not change the result from
    // Failed to Stopped.
    const auto finish = [&](LiveCameraEnd why) {
        if (ending) return;
        ending = true;
        end = why;
        events.quit();
    };
    // The callbacks refer to the locals above, so loop is declared after them and destroyed before
    // them.
    LiveLoop loop(pipeline, clock,
                  LiveLoop::Events{
                      [] {},
                      [&](CaptureEvent event) {
                          if (event == CaptureEvent::Lost)
                              hooks.say("camera lost; trying to open it again every 2 s");
                          else if (event == CaptureEvent::Back)
                              hooks.say("camera back");
                          else if (event == CaptureEvent::Ended)
                              finish(LiveCameraEnd::Ended);
                      },
                      [&](const std::string& what) {
                          // Once the scan is ending, further failures are not passed on.
                          if (ending) return;
                          hooks.failed(what);
                          finish(LiveCameraEnd::Failed);
                      },
                      [&](const AdapterReads& reads, long long camera_frame) {
                          // The loop's count is one ahead of the hook's, which starts at 0: frame
                          // 1 is passed on as 0.
                          hooks.accepted(reads, camera_frame - 1);
                      }});
    QTimer watch;
    watch.setInterval(STOP_POLL);
    QObject::connect(&watch, &QTimer::timeout, &events, [&] {
        if (hooks.stopped()) finish(LiveCameraEnd::Stopped);
    });
    watch.start();
    // The camera already opened is handed over; the lambda, with its own copy of source, opens a
    // new one after a loss.
    loop.start(std::move(camera), source.is_file(),
               [source] { return open_camera_source(make_video_capture_camera, source); }, {});
    events.exec();
    watch.stop();
    loop.stop();
    // Comes after stop(), so the work waited for is finite. The accepted hook can still be called
    // here and must stay usable until this function returns.
    loop.finish_work(FINISH_LIMIT);
    return end;
}

}  // namespace quorvel::scan
