#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

#include "live/engine_thread.h"
#include "capture/newest_frame.h"
#include "decode/frame_input.h"
#include "judge/tally.h"

namespace quorvel {

class ScanPipeline;

// Quick looks beside the frame steps: while a step's slower engines work, ZXing-C++'s first
// whole-frame read and OpenCV's barcode detector run on each newer camera frame, one look at a time, so a code held up is
// published within a fraction of a step. The read runs on the looker's own thread (in its own
// worker process when the window uses workers); its reads are accepted on the GUI thread
// through the same path as a step's.
class QuickLooker {
  public:
    struct Hooks {
        std::function<CapturedFrame()> newest_frame;
        // Whether a look is due now (none: on every new frame), and what each look came to.
        std::function<bool()> due;
        std::function<void()> started;
        std::function<void(const AcceptTally&)> ended;
        // After each adapter's reads of a look were accepted, with the camera frame they came
        // from (none: nothing).
        std::function<void(const AdapterReads&, long long camera_frame)> accepted;
    };

    QuickLooker(ScanPipeline& pipeline, Hooks hooks);
    // Waits for a look still running: its engine uses the pipeline.
    ~QuickLooker();
    QuickLooker(const QuickLooker&) = delete;
    QuickLooker& operator=(const QuickLooker&) = delete;

    // Looks from now on, one per new frame.
    void arm();
    // No further looks. A look already running ends and its reads are still accepted.
    void disarm();
    // A new frame is in the slot: an idle looker looks at it now.
    void frame_arrived();

    bool busy() const { return busy_; }
    std::uint64_t looks_ended() const { return looks_ended_; }

  private:
    void try_start();
    void run_look(FrameInput input, const FramePicture& picture, long long look,
                  long long camera_frame);
    void look_ended();

    ScanPipeline& pipeline_;
    Hooks hooks_;
    QObject gui_;  // the GUI-thread receiver of what the looker thread hands back

    // GUI thread only.
    bool armed_ = false;
    bool busy_ = false;
    std::uint64_t last_sequence_ = 0;
    long long looks_started_ = 0;
    std::uint64_t looks_ended_ = 0;
    AcceptTally tally_;  // of the look running

    EngineThread thread_;  // last: a look still running ends before the rest goes
};

}  // namespace quorvel
