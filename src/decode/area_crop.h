#pragma once

#include <opencv2/core/types.hpp>

#include "decode/dispatch.h"
#include "decode/frame_input.h"

namespace quorvel {

// A frame step's input cut down to its scan area, and the way back: the engines see only the
// pixels inside the area, and every outline they give is moved back into the whole frame's
// pixels before anything else sees it.
struct AreaCrop {
    FrameInput input;     // the cropped frame, its outlines and held spots in the crop's pixels
    cv::Point origin{};   // where the crop begins in the whole frame

    // `emit`, handed reads whose outlines are in the whole frame's pixels.
    ReadsEmitter back_to_frame(const ReadsEmitter& emit) const;
};

// The input as the engines are to see it: unchanged without a scan area, else cropped (held
// spots outside the area dropped, as nothing there is read).
AreaCrop crop_to_scan_area(const FrameInput& input);

}  // namespace quorvel
