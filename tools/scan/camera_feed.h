#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "capture/capture_thread.h"

namespace quorvel::scan {

// A camera read on its own thread, for a loop that decodes the newest frame at its own pace.
class CameraFeed {
  public:
    // Reports a lost camera, its return and the end of a video file as lines for the user.
    using Say = std::function<void(const std::string&)>;

    // Null when the source cannot be opened.
    static std::unique_ptr<CameraFeed> open(const CameraSource& source, Say say);

    // Waits for a frame newer than the last one returned; nothing once a video file has ended
    // and its last frame was returned, or when `stopped` holds (it is asked every few ms).
    std::optional<CapturedFrame> next_frame(const std::function<bool()>& stopped);

  private:
    CameraFeed(std::unique_ptr<Camera> camera, const CameraSource& source, Say say);
    void heard(CaptureEvent event);

    Say say_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    std::uint64_t last_sequence_ = 0;
    std::unique_ptr<CaptureThread> capture_;  // last: it stops before the rest goes
};

}  // namespace quorvel::scan
