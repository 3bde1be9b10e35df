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

ScanPipeline::ScanPipeline(EngineFlags flags, const Settings& settings, Clock& clock,
                           Publisher& publisher, DetectorFactory detector_factory)
    : registry(clock),
      flags_(flags),
      settings_(settings),
      clock_(clock),
      publisher_(publisher),
      detector_factory_(std::move(detector_factory)),
      adapters_(default_adapters(detectors_)),
      reader_(read_frame),
      quick_reader_(read_frame) {
    quick_look_screen.screen_looks_beside(&screen);
    screen.set_explainer(&explainer);
    quick_look_screen.set_explainer(&explainer);
}

void ScanPipeline::_initialize_detectors() {
    diag("[初期化] 検出器を初期化中...");
    diag(std::string("[OpenCV] バージョン: ") + CV_VERSION);
    detectors_ = detector_factory_();
    write_initialisation_summary(flags_, has_barcode_detector());
    detector_initialized_ = true;
    diag("[初期化] 検出器の初期化完了");
}

FrameInput ScanPipeline::make_input(const cv::Mat& frame, const cv::Mat& processed) const {
    FrameInput input{frame,  processed, frame_count, settings_.code_types,
                     flags_, has_barcode_detector(), {}};
    for (const ActiveDetection& shown : registry.active_detections())
        input.skip_outlines.push_back(shown.bbox);
    input.held_spots = held_spots.current(clock_.now());
    input.scan_area = scan_area_;
    return input;
}

FrameInput ScanPipeline::begin_step(const cv::Mat& frame, std::optional<long long> count) {
    if (!detector_initialized_) _initialize_detectors();
    frame_count = count.value_or(frame_count + 1);
    if (frame_count % FRAME_DIAGNOSTIC_EVERY == 0)
        diag("[DEBUG] フレーム処理: " + std::to_string(frame_count));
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

AcceptContext ScanPipeline::context(long long frame_count, long long camera_frame) {
    agreement.set_rules({screen.on(ScreenRule::Agreement), screen.on(ScreenRule::SecondSighting),
                         // Where no other engine reads EAN/UPC the detector stands alone.
                         screen.on(ScreenRule::OpenCvAlone) &&
                             (flags_.ZBAR_AVAILABLE || flags_.ZXING_AVAILABLE),
                         screen.on(ScreenRule::WholeSymbol)});
    AcceptContext ctx{registry,  itf, publisher_, clock_, settings_.code_types,
                      settings_.allow_duplicate, frame_count, &screen, &agreement};
    ctx.witness.frame = camera_frame;
    ctx.one_row_per_code = settings_.one_row_per_code;
    ctx.held_spots = &held_spots;
    ctx.length_limits = settings_.length_limits;
    ctx.explain = &explainer;
    return ctx;
}

void ScanPipeline::accept_reads(const AdapterReads& reads, long long frame_count,
                                std::optional<long long> camera_frame, AcceptTally* tally) {
    AcceptContext ctx = context(frame_count, camera_frame.value_or(frame_count));
    ctx.tally = tally;
    publisher_.forms().note_engine_reads(reads.outcome.results);
    accept_adapter_reads(reads, adapters_, ctx);
}

void ScanPipeline::set_step_period(double seconds) {
    agreement.set_step_period(seconds);
    itf.set_step_period(seconds);
}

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
    // A failed look is not reported: the step's own call of the engine reports what is wrong.
    if (reads.outcome.failed) return;
    // The diagnostic lines follow the steps' frame count; the screen follows the looks.
    AcceptContext ctx = context(frame_count, camera_frame);
    ctx.screen = nullptr;
    ctx.tally = tally;
    publisher_.forms().note_engine_reads(reads.outcome.results);
    const AdapterReads screened{
        reads.adapter,
        quick_look_screen.screen(reads.adapter, reads.outcome, look, settings_.code_types,
                                 settings_.length_limits)};
    accept_adapter_reads(screened, adapters_, ctx);
}

void ScanPipeline::detect_codes(const cv::Mat& frame, const cv::Mat& processed) {
    if (!detector_initialized_) return;
    const FrameInput input = make_input(frame, processed);
    read_frame_streaming(input,
                         [&](AdapterReads reads) { accept_reads(reads, input.frame_count); });
}

FrameReads collect_reads(const FrameReader& reader, const FrameInput& input,
                         const AdapterTable& adapters) {
    FrameReads reads;
    reader(input, adapters, [&reads](AdapterReads r) { reads.push_back(std::move(r)); });
    return reads;
}

}  // namespace quorvel
