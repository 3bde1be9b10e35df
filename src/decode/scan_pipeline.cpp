/*
 * Takes a camera frame through the barcode engines and publishes the codes that the judge lets
 * through. A step runs begin_step, then read_frame_streaming, which hands out reads through an
 * emitter, then accept_reads, which has them judged and published. A quick look follows a parallel
 * path with its own reader and skips the preprocessing, but ends at the same judge and publisher.
 * Because begin_step creates the detectors, a step read before it yields nothing. The judge also
 * feeds back: what it shows and holds goes into the next input.
 */
#include "decode/scan_pipeline.h"

#include <opencv2/core/utility.hpp>

#include "decode/area_crop.h"
#include "decode/preprocess.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

// Every this many steps the diagnostic log notes the count.
constexpr long long FRAME_DIAGNOSTIC_EVERY = 10;

void write_initialisation_summary(const EngineFlags& flags, bool has_barcode_detector) {
    diag(has_barcode_detector ? "[初期化] OpenCV BarcodeDetector - 準備完了（PDF417/Aztec対応）"
                              : "[警告] OpenCV BarcodeDetectorが利用できません（PDF417/Aztec検出不可）");
    if (flags.ZBAR_AVAILABLE) {
        diag("[初期化] ZBar - 準備完了");
        diag(flags.ZBAR_SUPPORTS_PDF417
                 ? "[対応形式] EAN-8/13, UPC-A/E, Code-39/93/128, ITF, Codabar, QR, PDF417"
                 : "[対応形式] EAN-8/13, UPC-A/E, Code-39/93/128, ITF, Codabar, QR");
        // The first match wins: a dedicated PDF417 decoder is named ahead of ZBar's own support,
        // and OpenCV alone is the last resort.
        if (flags.PDF417_DECODER_AVAILABLE)
            diag("[PDF417対応] PDF417デコーダ + OpenCV BarcodeDetectorで検出");
        else if (flags.ZBAR_SUPPORTS_PDF417)
            diag("[PDF417対応] ZBar + OpenCV BarcodeDetectorで検出");
        else
            diag("[PDF417対応] OpenCV BarcodeDetectorでPDF417バーコードを検出");
        diag(flags.LIBDMTX_AVAILABLE ? "[Data Matrix] ZBar + libdmtxで検出"
                                     : "[Data Matrix] ZBar + OpenCV BarcodeDetectorで検出");
    } else {
        diag("[初期化] OpenCV QRCodeDetector - 準備完了");
        diag("[検出戦略] Code-39/93/128を優先検出 → 失敗時に全形式検出");
        diag("[対応形式] 1D: EAN-8/13, UPC-A/E, Code-39/93/128, ITF, Codabar");
        diag("[対応形式] 2D: QR, DataMatrix, PDF417, Aztec");
    }
}

}  // namespace

// No detector is created here; the factory is kept until the first begin_step. The flags go
// through set_flags in the body because the judge, too, has to be told which engines exist, and by
// then it is constructed.
ScanPipeline::ScanPipeline(EngineFlags flags, const Settings& settings, Clock& clock,
                           Publisher& publisher, DetectorFactory detector_factory)
    : flags_(flags),
      settings_(settings),
      clock_(clock),
      publisher_(publisher),
      detector_factory_(std::move(detector_factory)),
      adapters_(default_adapters(detectors_)),
      reader_(read_frame),
      quick_reader_(read_frame),
      judge(adapters_, settings, clock) {
    set_flags(flags);
}

void ScanPipeline::set_flags(const EngineFlags& flags) {
    flags_ = flags;
    // Where no other engine reads EAN/UPC, OpenCV's barcode detector stands alone.
    judge.set_other_ean_readers(flags.ZBAR_AVAILABLE || flags.ZXING_AVAILABLE);
}

void ScanPipeline::_initialize_detectors() {
    diag("[初期化] 検出器を初期化中...");
    diag(std::string("[OpenCV] バージョン: ") + CV_VERSION);
    detectors_ = detector_factory_();
    write_initialisation_summary(flags_, has_barcode_detector());
    // Set only after the factory has returned: if it throws, the flag stays false and the next
    // begin_step tries again.
    detector_initialized_ = true;
    diag("[初期化] 検出器の初期化完了");
}

FrameInput ScanPipeline::make_input(const cv::Mat& frame, const cv::Mat& processed) const {
    FrameInput input{frame,  processed, frame_count, settings_.code_types,
                     flags_, has_barcode_detector(), {}};
    // Filled from what the judge shows at this moment; a verdict reached later is seen only by
    // inputs built after it.
    for (const ActiveDetection& shown : judge.shown()) input.skip_outlines.push_back(shown.bbox);
    input.held_spots = judge.held_places(clock_.now());
    input.scan_area = scan_area_;
    return input;
}

FrameInput ScanPipeline::begin_step(const cv::Mat& frame, std::optional<long long> count) {
    if (!detector_initialized_) _initialize_detectors();
    // A given count replaces the running one, and later steps go on from it: after 20, a call
    // without a count makes 21.
    frame_count = count.value_or(frame_count + 1);
    if (frame_count % FRAME_DIAGNOSTIC_EVERY == 0)
        diag("[DEBUG] フレーム処理: " + std::to_string(frame_count));
    // The processed image stays empty here; the preprocess flag set below leaves that work to
    // read_frame_streaming, after cropping.
    FrameInput input = make_input(frame, cv::Mat());
    input.preprocess = true;
    return input;
}

void ScanPipeline::read_frame_streaming(const FrameInput& input, const ReadsEmitter& emit) {
    if (!detector_initialized_) return;
    // Cropped first: the preprocessing, too, works on the scan area alone.
    AreaCrop crop = crop_to_scan_area(input);
    if (crop.input.preprocess) {
        crop.input.processed = _preprocess_frame(crop.input.frame);
        crop.input.preprocess = false;
    }
    reader_(crop.input, adapters_, crop.back_to_frame(emit));
}

void ScanPipeline::accept_reads(const AdapterReads& reads, long long frame_count,
                                std::optional<long long> camera_frame, AcceptTally* tally) {
    publisher_.forms().note_engine_reads(reads.outcome.results);
    // One reading of the clock serves both the judging and the publishing, so the two agree on the
    // time.
    const TimePoint now = clock_.now();
    // Without a camera frame number the step's count stands in: step 42 becomes Step, 42, 42.
    const FrameId frame{FrameId::Kind::Step, frame_count, camera_frame.value_or(frame_count)};
    publish(judge.judge(reads, frame, now), now, tally);
}

void ScanPipeline::publish(const std::vector<Verdict>& verdicts, TimePoint now,
                           AcceptTally* tally) {
    for (const Verdict& v : verdicts) {
        // Counted before the filter below, so held and repeated reads reach the tally though they
        // are not pushed. A null tally skips the counting.
        if (tally) {
            tally->published += v.decision == Decision::Publish;
            tally->held += v.decision == Decision::Hold;
            tally->repeats += v.decision == Decision::Repeat;
        }
        if (v.decision != Decision::Publish) continue;
        publisher_._push_result(now, v.read.text, v.read.label, v.read.outline, v.why());
    }
}

void ScanPipeline::set_step_period(double seconds) { judge.set_step_period(seconds); }

// Leaves frame_count as it is, so a look carries the number of the latest step.
FrameInput ScanPipeline::make_quick_look(const cv::Mat& frame) const {
    FrameInput input = make_input(frame, cv::Mat());
    input.quick_look = true;
    input.skip_outlines.clear();  // only the region stage looks at them
    return input;
}

void ScanPipeline::read_quick_look(const FrameInput& input, const ReadsEmitter& emit) {
    const AreaCrop crop = crop_to_scan_area(input);
    quick_reader_(crop.input, adapters_, crop.back_to_frame(emit));
}

void ScanPipeline::accept_quick_look(const AdapterReads& reads, long long look,
                                     long long camera_frame, AcceptTally* tally) {
    if (reads.outcome.failed) return;  // the step's own call of the engine reports it
    publisher_.forms().note_engine_reads(reads.outcome.results);
    const TimePoint now = clock_.now();
    // The Look kind keeps look 7 apart from step 7, as the two are numbered separately.
    publish(judge.judge(reads, FrameId{FrameId::Kind::Look, look, camera_frame}, now), now, tally);
}

// Reads and accepts in one call, judging each batch as it is emitted. It neither creates detectors
// nor advances the count, so reads are filed under the current step number.
void ScanPipeline::detect_codes(const cv::Mat& frame, const cv::Mat& processed) {
    if (!detector_initialized_) return;
    const FrameInput input = make_input(frame, processed);
    read_frame_streaming(input,
                         [&](AdapterReads reads) { accept_reads(reads, input.frame_count); });
}

FrameReads collect_reads(const FrameReader& reader, const FrameInput& input,
                         const AdapterTable& adapters) {
    FrameReads reads;
    // The emitter refers to the local list without a lock: the reader must finish emitting before
    // it returns, and must not emit from two threads at once.
    reader(input, adapters, [&reads](AdapterReads r) { reads.push_back(std::move(r)); });
    return reads;
}

}  // namespace quorvel
