#pragma once

#include <chrono>
#include <numeric>

#include "decode/zxing_cascade.h"

namespace quorvel {

// A still picture stands for a camera held still: it is read as a burst of identical frames,
// this many, this far apart, by the window and by quorvel-scan alike.
inline constexpr int STILL_BURST_FRAMES = 3;
inline constexpr std::chrono::milliseconds STILL_FRAME_INTERVAL{100};

// A still's frames step through frame numbers that are multiples of every spacing of the read
// cascade, so each of them gets the crop reads too.
inline constexpr long long STILL_FRAME_STEP =
    std::lcm(DENSE_CROP_EVERY_N_FRAMES, SUPER_ZOOM_EVERY_N_FRAMES);

// The number of the still frame that follows frame `frame_count`.
constexpr long long next_still_frame_count(long long frame_count) {
    return (frame_count / STILL_FRAME_STEP + 1) * STILL_FRAME_STEP;
}

}  // namespace quorvel
