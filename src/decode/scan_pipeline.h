#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <opencv2/core/mat.hpp>

#include "model/clock.h"
#include "decode/dispatch.h"
#include "decode/engine_flags.h"
#include "decode/opencv_detectors.h"
#include "judge/judge.h"
#include "judge/tally.h"
#include "results/publication.h"
#include "results/settings.h"

namespace quorvel {

// Turns a frame into the raw results of its adapters, emitted in dispatch order as they become
// known: in this thread by default, in worker processes when one is installed.
using FrameReader =
    std::function<void(const FrameInput&, const AdapterTable&, const ReadsEmitter&)>;

// Every adapter's results of one frame at once, for tools and tests that want them together.
FrameReads collect_reads(const FrameReader& reader, const FrameInput& input,
                         const AdapterTable& adapters);

// The decoding core shared by the window and the command-line tools: detectors, dispatch, the
// judge and publication, for one stream of frames.
class ScanPipeline {
public:
    using DetectorFactory = std::function<std::unique_ptr<OpenCvDetectors>()>;

    ScanPipeline(EngineFlags flags, const Settings& settings, Clock& clock, Publisher& publisher,
                 DetectorFactory detector_factory = create_opencv_detectors);
    // The quick looks' screen refers to the steps' screen.
    ScanPipeline(const ScanPipeline&) = delete;
    ScanPipeline& operator=(const ScanPipeline&) = delete;

    // Creates the OpenCV detectors; the frame loop calls it once, on the first frame.
    void _initialize_detectors();
    bool detector_initialized() const { return detector_initialized_; }

    // A frame step in two halves, so the engines can run off the loop thread while each
    // adapter's reads are accepted on it as soon as they are known:
    //
    //   input = make_input(frame, processed);           loop thread
    //   read_frame_streaming(input, emit);               any one thread at a time
    //   accept_reads(reads, input.frame_count);          loop thread, in the order emitted
    // Begins a frame step on `frame`, the one way every caller does: creates the detectors on
    // the first step, counts the frame (or numbers it `count`), and returns its input; the engine
    // half preprocesses it. Throws when the detectors cannot be made.
    FrameInput begin_step(const cv::Mat& frame, std::optional<long long> count = std::nullopt);

    // The switches, flags and frame count as they are now, for one step. The images are
    // shared, not copied: nobody may write into them until the step has ended.
    FrameInput make_input(const cv::Mat& frame, const cv::Mat& processed) const;
    // The engine halves only. Touches no registry, ITF state or publisher. Emits nothing
    // before initialisation.
    void read_frame_streaming(const FrameInput& input, const ReadsEmitter& emit);
    // One adapter's reads through the judge, and its new rows published.
    // `camera_frame` names the camera frame the reads came from (the frame count where the
    // frames are not a camera's).
    // `tally`, when given, counts what became of the reads.
    void accept_reads(const AdapterReads& reads, long long frame_count,
                      std::optional<long long> camera_frame = std::nullopt,
                      AcceptTally* tally = nullptr);

    // A quick look between steps, in the same two halves: ZXing-C++'s first whole-frame read
    // and OpenCV's barcode detector on a newer frame, so a code held up is published before a step's slower engines are
    // through. Quick looks are screened on their own, since they interleave with a step's
    // adapters; `look` numbers them. They leave frame_count, and so the crop reads, alone.
    FrameInput make_quick_look(const cv::Mat& frame) const;
    void read_quick_look(const FrameInput& input, const ReadsEmitter& emit);
    void accept_quick_look(const AdapterReads& reads, long long look, long long camera_frame,
                           AcceptTally* tally = nullptr);

    // How long a frame step takes now: the windows of the agreement and of the ITF
    // confirmation stretch with it.
    void set_step_period(double seconds);

    // One frame through every adapter in dispatch order, both halves in this thread. Does
    // nothing before initialisation.
    void detect_codes(const cv::Mat& frame, const cv::Mat& processed);

    // Test and tool seams: replace adapters, or the way engine halves are run (between steps).
    AdapterTable& adapters() { return adapters_; }
    void set_frame_reader(FrameReader reader) { reader_ = std::move(reader); }
    void set_quick_look_reader(FrameReader reader) { quick_reader_ = std::move(reader); }

    // Only this part of each frame is read from the next step or look on (none: all of it).
    void set_scan_area(std::optional<ScanArea> area) { scan_area_ = area; }
    const std::optional<ScanArea>& scan_area() const { return scan_area_; }

    const EngineFlags& flags() const { return flags_; }
    void set_flags(const EngineFlags& flags);
    bool has_barcode_detector() const { return detectors_ && detectors_->has_barcode_detector(); }

    // Frames read since the program started; the frame loop counts before decoding.
    long long frame_count = 0;

private:
    void publish(const std::vector<Verdict>& verdicts, TimePoint now, AcceptTally* tally);

    EngineFlags flags_;
    const Settings& settings_;
    Clock& clock_;
    Publisher& publisher_;
    DetectorFactory detector_factory_;
    std::unique_ptr<OpenCvDetectors> detectors_;
    bool detector_initialized_ = false;
    AdapterTable adapters_;
    FrameReader reader_;
    FrameReader quick_reader_;
    std::optional<ScanArea> scan_area_;

public:
    // Decides which reads become rows (declared after the adapters it types reads with).
    Judge judge;
};

}  // namespace quorvel
