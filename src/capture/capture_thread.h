#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "capture/camera.h"
#include "capture/newest_frame.h"

namespace quorvel {

// What the capture thread tells its owner, on the capture thread.
enum class CaptureEvent {
    Frame,  // a new frame is in the slot
    Lost,   // reads failed for a while or the camera vanished; it is released and reopened
    Back,   // a reopened camera delivers again
    Ended,  // a video file has no more frames
};

struct CaptureTiming {
    // Failed reads for this long make a camera lost.
    std::chrono::milliseconds lost_after{2000};
    // A lost camera is opened again this often.
    std::chrono::milliseconds reopen_every{2000};
    // How long stop() waits for a blocked read before leaving the camera to its thread.
    std::chrono::milliseconds stop_wait{50};
    // Pause after a failed read, so a failing camera does not spin a core.
    std::chrono::milliseconds failed_read_pause{10};
};

// Reads a camera continuously on a thread of its own and keeps only the newest frame. A video
// file is delivered at its own frame rate, as a camera would. A lost camera is released and
// opened again (by `reopen`) until it delivers or the capture stops.
class CaptureThread {
  public:
    using Listener = std::function<void(CaptureEvent)>;
    // Opens the same source again; null when it cannot.
    using Opener = std::function<std::unique_ptr<Camera>()>;

    CaptureThread(std::unique_ptr<Camera> opened, bool is_file, Opener reopen, Listener listener,
                  CaptureTiming timing = {});
    // Stops.
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // Returns within the stop wait, and the listener is not called any more once it returns. A
    // camera whose read is blocked is released by the thread as soon as the read returns.
    void stop();

    CapturedFrame newest() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quorvel
