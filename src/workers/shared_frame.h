#pragma once

#include <array>
#include <cstdint>
#include <opencv2/core/mat.hpp>
#include <optional>

#include "platform/shared_memory.h"
#include "workers/wire_format.h"

namespace quorvel {

// Where a frame and its processed frame were written.
struct FrameLocation {
    int slot = 0;
    ImageRef frame;
    ImageRef processed;
    std::uint64_t memory_size = 0;
};

// The main process's side of the shared frame: each frame (and its processed frame) is copied
// once into a block every worker maps; requests then carry only where it lies. Two slots take
// turns, so a worker still busy with an earlier frame's call reads that frame, not a torn mix.
class SharedFrame {
  public:
    static constexpr int SLOT_COUNT = 2;

    SharedFrame();

    bool valid() const { return memory_.valid(); }
    NativeHandle handle() const { return memory_.handle(); }

    // Copies both images into a slot that is not in `busy_slots` (one bit per slot) when there
    // is one. Nothing on failure to grow the block.
    std::optional<FrameLocation> write(const cv::Mat& frame, const cv::Mat& processed,
                                       unsigned busy_slots);

  private:
    SharedMemory memory_;
    std::size_t slot_capacity_ = 0;
    int last_slot_ = SLOT_COUNT - 1;
};

// The worker's side: an image header over the mapped block, without a copy. Nothing when the
// reference does not lie wholly inside `memory` or names an unsupported type.
std::optional<cv::Mat> view_image(const SharedMemory& memory, const ImageRef& ref);

// Images a worker accepts: 8-bit with one, three or four channels.
bool supported_image_type(int type);

}  // namespace quorvel
