/*
 * Runs quick reads of the newest camera frame on a worker thread, one look at a time. try_start()
 * does the checks on the GUI thread and hands the job over, run_look() decodes and reads, and the
 * reads are accepted back on the GUI thread. look_ended() closes the cycle by trying again at
 * once. A failed look is only logged and still ends normally.
 */
#include "live/quick_looker.h"

#include <string>

#include "decode/scan_pipeline.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

QuickLooker::QuickLooker(ScanPipeline& pipeline, Hooks hooks)
    : pipeline_(pipeline), hooks_(std::move(hooks)) {}

QuickLooker::~QuickLooker() = default;

void QuickLooker::arm() {
    armed_ = true;
    try_start();
}

void QuickLooker::disarm() { armed_ = false; }

void QuickLooker::frame_arrived() { try_start(); }

void QuickLooker::try_start() {
    if (!armed_ || busy_) return;
    const CapturedFrame frame = hooks_.newest_frame();
    if (frame.sequence == 0 || frame.sequence == last_sequence_) return;
    if (hooks_.due && !hooks_.due()) return;
    // Set only once the look is due, so a frame turned down by the pace stays open to a later try.
    last_sequence_ = frame.sequence;
    busy_ = true;
    if (hooks_.started) hooks_.started();
    tally_ = {};
    // The frame itself is decoded on the looker's thread (run_look), not here.
    thread_.run([this, input = pipeline_.make_quick_look(cv::Mat()), picture = frame.picture,
                 look = ++looks_started_, camera_frame = static_cast<long long>(frame.sequence)] {
        run_look(input, picture, look, camera_frame);
    });
}

void QuickLooker::run_look(FrameInput input, const FramePicture& picture, long long look,
                           long long camera_frame) {
    read_for_gui(
        gui_,
        [&](const ReadsEmitter& to) {
            input.frame = picture.full();
            pipeline_.read_quick_look(input, to);
        },
        {[this, look, camera_frame](const AdapterReads& reads) {
             pipeline_.accept_quick_look(reads, look, camera_frame, &tally_);
             if (hooks_.accepted) hooks_.accepted(reads, camera_frame);
         },
         [](const std::string& what) { diag("[クイック検出エラー] " + what); },
         [this] { look_ended(); }});
}

void QuickLooker::look_ended() {
    busy_ = false;
    ++looks_ended_;
    if (hooks_.ended) hooks_.ended(tally_);
    // No timer retries here, so this picks up frames that came during the look: after frame 7,
    // with 8 to 10 arrived meanwhile, the next look takes 10.
    try_start();
}

}  // namespace quorvel
