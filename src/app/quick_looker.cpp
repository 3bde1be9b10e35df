/*
 * Runs quick looks over the newest camera frame, one at a time while armed: arming, a frame's
 * arrival and a look's end all lead to try_start, which decides whether another begins.
 */
#include "app/quick_looker.h"

#include <string>

#include "decode/scan_pipeline.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

QuickLooker::QuickLooker(ScanPipeline& pipeline, std::function<CapturedFrame()> newest_frame)
    : pipeline_(pipeline), newest_frame_(std::move(newest_frame)) {}

QuickLooker::~QuickLooker() = default;

void QuickLooker::arm() {
    armed_ = true;
    try_start();
}

// A running look still finishes and hands in its reads; only the next start is held back.
void QuickLooker::disarm() { armed_ = false; }

void QuickLooker::frame_arrived() { try_start(); }

void QuickLooker::try_start() {
    if (!armed_ || busy_) return;
    const CapturedFrame frame = newest_frame_();
    // Sequence 0 counts as no frame, and the frame last looked at is skipped, so arming again
    // waits for a different one.
    if (frame.sequence == 0 || frame.sequence == last_sequence_) return;
    last_sequence_ = frame.sequence;
    busy_ = true;
    thread_.run([this, input = pipeline_.make_quick_look(frame.image), look = ++looks_started_,
                 camera_frame = static_cast<long long>(frame.sequence)] {
        run_look(input, look, camera_frame);
    });
}

void QuickLooker::run_look(const FrameInput& input, long long look, long long camera_frame) {
    read_for_gui(
        gui_, [&](const ReadsEmitter& to) { pipeline_.read_quick_look(input, to); },
        {[this, look, camera_frame](const AdapterReads& reads) {
             pipeline_.accept_quick_look(reads, look, camera_frame);
         },
         [](const std::string& what) { diag("[クイック検出エラー] " + what); },
         [this] { look_ended(); }});
}

void QuickLooker::look_ended() {
    // Cleared first, or try_start would return at once and a frame that came during the look would
    // wait for the next arrival.
    busy_ = false;
    ++looks_ended_;
    try_start();
}

}  // namespace quorvel
