/*
 * Lets a decoding loop take the newest camera frame at its own pace. heard() receives the capture
 * events and, under mutex_, records the end and wakes the waiter. next_frame() runs on the
 * caller's thread and compares sequence numbers, so frames that came in between are skipped and
 * none is returned twice.
 */
#include "scan/camera_feed.h"

#include <chrono>

namespace quorvel::scan {

namespace {
// How often a wait for a frame looks at the interrupt flag.
constexpr std::chrono::milliseconds STOP_POLL{20};
}  // namespace

std::unique_ptr<CameraFeed> CameraFeed::open(const CameraSource& source, Say say) {
    std::unique_ptr<Camera> camera = open_camera_source(make_video_capture_camera, source);
    if (!camera) return nullptr;
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<CameraFeed>(new CameraFeed(std::move(camera), source, std::move(say)));
}

CameraFeed::CameraFeed(std::unique_ptr<Camera> camera, const CameraSource& source, Say say)
    : say_(std::move(say)) {
    // The reopening lambda holds its own copy of source, since it can run long after open() has
    // returned.
    capture_ = std::make_unique<CaptureThread>(
        std::move(camera), source.is_file(),
        [source] { return open_camera_source(make_video_capture_camera, source); },
        [this](CaptureEvent event) { heard(event); });
}

void CameraFeed::heard(CaptureEvent event) {
    if (event == CaptureEvent::Lost)
        say_("camera lost; trying to open it again every 2 s");
    else if (event == CaptureEvent::Back)
        say_("camera back");
    // Taken only after say_ has returned, so slow output does not hold up next_frame().
    std::lock_guard lock(mutex_);
    if (event == CaptureEvent::Ended) ended_ = true;
    changed_.notify_all();
}

std::optional<CapturedFrame> CameraFeed::next_frame(const std::function<bool()>& stopped) {
    std::unique_lock lock(mutex_);
    while (!stopped()) {
        CapturedFrame frame = capture_->newest();
        if (frame.sequence > last_sequence_) {
            last_sequence_ = frame.sequence;
            return frame;
        }
        // Checked after newest(), so the last frame of a file is handed out before its end is
        // reported.
        if (ended_) return std::nullopt;
        changed_.wait_for(lock, STOP_POLL);
    }
    return std::nullopt;
}

}  // namespace quorvel::scan
