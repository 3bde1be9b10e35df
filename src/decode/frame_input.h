#pragma once

#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "model/code_types.h"
#include "decode/engine_flags.h"
#include "model/raw_result.h"
#include "model/scan_area.h"

namespace quorvel {

// Everything an engine half may look at: it depends on nothing else.
struct FrameInput {
    cv::Mat frame;       // 8-bit BGR as captured, unmirrored
    cv::Mat processed;   // the processed frame (grey, same size), may be empty
    long long frame_count = 0;  // already counts this frame
    CodeTypeSwitches code_types;  // snapshot of the thirteen switches
    EngineFlags flags;
    bool barcode_detector_present = false;
    // Outlines of reads still on show when the step began: the region stage looks elsewhere.
    std::vector<Polygon> skip_outlines;
    // A quick look between steps: only ZXing-C++'s first whole-frame read and OpenCV's barcode
    // detector, so that a code held up is published before the slower engines of a step have
    // answered.
    bool quick_look = false;
    // The engine half makes `processed` from `frame` first (a step begun by the pipeline: the
    // preprocessing then runs off the loop thread).
    bool preprocess = false;
    // Places where reads wait for more sightings (an ITF's confirmation, agreement): a quick
    // look reads them closely, so their sightings come at the looks' pace; a step's region stage
    // reads the regions holding them even where another code of the region was read.
    std::vector<Polygon> held_spots{};
    // Only this part of the frame is read (none: all of it). The engine half crops to it before
    // anything else and gives its outlines back in the whole frame's pixels.
    std::optional<ScanArea> scan_area{};
};

}  // namespace quorvel
