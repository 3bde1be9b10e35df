#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/clock.h"
#include "capture/camera.h"
#include "capture/capture_thread.h"
#include "live/frame_stepper.h"
#include "live/pace.h"
#include "live/quick_looker.h"

namespace quorvel {

class ScanPipeline;

// The live loop: a camera's capture thread, the pace, the frame steps and the quick looks over
// one pipeline. It lives on the GUI thread and tells its owner what happens; the owner shows
// the newest frame and what the pipeline publishes.
//
// Each new frame is sketched (live/scene_sketch.h) and handed to the pace, then to the owner,
// the stepper and the looker, which start work when the pace says it is due. The looker also
// runs the background's cheap reads; the pace then hears where the codes in view lie.
class LiveLoop {
  public:
    struct Events {
        // A new frame is in the slot (a burst of frames calls once).
        std::function<void()> frame;
        // The camera was lost, came back, or a video file ended.
        std::function<void(CaptureEvent)> camera;
        // A failure of a step of the current run.
        std::function<void(const std::string&)> failed;
        // After each adapter's reads of a step or a look were accepted, with the camera frame
        // they came from (1 for the first frame of a capture); none: nothing.
        std::function<void(const AdapterReads&, long long camera_frame)> accepted = {};
    };

    // With `paced` off, steps follow one another and looks look at every new frame whatever
    // is in view (tests that drive steps by hand).
    LiveLoop(ScanPipeline& pipeline, Clock& clock, Events events, bool paced = true);
    // Stops; waits for a step or look still running.
    ~LiveLoop();
    LiveLoop(const LiveLoop&) = delete;
    LiveLoop& operator=(const LiveLoop&) = delete;

    // Captures from `camera` (opened) and steps over its frames.
    void start(std::unique_ptr<Camera> camera, bool is_file, CaptureThread::Opener reopen,
               CaptureTiming timing);
    // Returns at once; the capture thread releases the camera. A step or look already running
    // ends and its reads are still accepted.
    void stop();
    // Lets the step and look still running end, their reads accepted, for at most `limit`.
    // Returns whether they ended.
    bool finish_work(std::chrono::milliseconds limit);

    bool capturing() const { return capture_ != nullptr; }
    CapturedFrame newest() const;

    FrameStepper& stepper() { return stepper_; }
    const FrameStepper& stepper() const { return stepper_; }
    const QuickLooker& quick_looker() const { return looker_; }
    const Pace& pace() const { return pace_; }

  private:
    // Where the codes the window shows in view lie, in the camera frame's pixels.
    std::vector<Polygon> codes_shown() const;
    void on_capture_event(CaptureEvent event);
    void frame_arrived();

    ScanPipeline& pipeline_;
    Clock& clock_;
    Events events_;
    QObject gui_;  // receives what the capture thread posts
    Pace pace_;
    std::unique_ptr<CaptureThread> capture_;
    int generation_ = 0;  // events of an earlier capture are ignored
    std::atomic<bool> frame_pending_{false};
    FrameStepper stepper_;
    QuickLooker looker_;
};

}  // namespace quorvel
