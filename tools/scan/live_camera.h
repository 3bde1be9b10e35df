#pragma once

#include <functional>
#include <string>

#include "model/clock.h"
#include "capture/camera_source.h"
#include "decode/dispatch.h"

namespace quorvel {
class ScanPipeline;
}

namespace quorvel::scan {

// What a live camera scan tells the tool, all on the thread that runs it.
struct LiveCameraHooks {
    // An adapter's reads of a step or a look were accepted; `frame` counts the camera's frames
    // from 0.
    std::function<void(const AdapterReads&, long long frame)> accepted;
    // A lost camera, and its return, as lines for the user.
    std::function<void(const std::string&)> say;
    // A step failed; the scan ends.
    std::function<void(const std::string&)> failed;
    // Asked every few milliseconds: the scan ends when it holds (an interrupt, a broken output).
    std::function<bool()> stopped;
};

enum class LiveCameraEnd {
    NotOpened,  // the source could not be opened
    Ended,      // a video file given as the camera came to its end
    Stopped,    // `stopped` held
    Failed,     // a step failed
};

// Reads `source` through the window's live loop over `pipeline`: the capture thread, the pace,
// frame steps and quick looks, on `clock`. Runs a Qt event loop (a QCoreApplication must exist)
// until the scan ends; the steps and looks still running then are waited for and their reads
// accepted.
LiveCameraEnd scan_live_camera(ScanPipeline& pipeline, Clock& clock, const CameraSource& source,
                               const LiveCameraHooks& hooks);

}  // namespace quorvel::scan
