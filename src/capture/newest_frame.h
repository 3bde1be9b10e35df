#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <opencv2/core/mat.hpp>

#include "capture/frame_picture.h"

namespace quorvel {

using SteadyTime = std::chrono::steady_clock::time_point;

// A camera frame with the time it arrived. `sequence` counts the frames put into the slot
// (the first is 1), so a reader can tell a new frame from one it has seen.
struct CapturedFrame {
    FramePicture picture;
    SteadyTime arrived{};
    std::uint64_t sequence = 0;

    // The full frame for the engines (decoded now when the camera gave a JPEG).
    cv::Mat full() const { return picture.full(); }
};

// Holds only the newest camera frame: an older one that nobody took is dropped, never queued.
// One thread puts, any thread takes a copy (the pixels are shared, never written again).
class NewestFrameSlot {
  public:
    void put(FramePicture picture, SteadyTime arrived) {
        std::lock_guard lock(mutex_);
        frame_ = CapturedFrame{std::move(picture), arrived, frame_.sequence + 1};
    }
    // The newest frame; an empty image (sequence 0) before the first.
    CapturedFrame newest() const {
        std::lock_guard lock(mutex_);
        return frame_;
    }

  private:
    mutable std::mutex mutex_;
    CapturedFrame frame_;
};

}  // namespace quorvel
