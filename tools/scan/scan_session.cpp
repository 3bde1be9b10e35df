#include "scan/scan_session.h"

#include <array>
#include <string_view>

#include <cstdio>
#include <functional>

#include "decode/preprocess.h"

namespace quorvel::scan {

namespace {

// The real detectors with the barcode detector hidden, for --without opencv-barcode.
class WithoutBarcodeDetector final : public OpenCvDetectors {
  public:
    explicit WithoutBarcodeDetector(std::unique_ptr<OpenCvDetectors> real)
        : real_(std::move(real)) {}
    bool has_barcode_detector() const override { return false; }
    QrDetection detect_qr(const cv::Mat& image) override { return real_->detect_qr(image); }
    BarcodeDetection detect_barcodes(const cv::Mat&) override { return {}; }

  private:
    std::unique_ptr<OpenCvDetectors> real_;
};

// The flags each --without name clears; "opencv-barcode" hides a detector instead.
struct EngineFlag {
    std::string_view engine;
    bool EngineFlags::*flag;
};
constexpr std::array<EngineFlag, 7> ENGINE_FLAGS = {{
    {"zbar", &EngineFlags::ZBAR_AVAILABLE},
    {"zbar", &EngineFlags::ZBAR_SUPPORTS_PDF417},
    {"zxing", &EngineFlags::ZXING_AVAILABLE},
    {"zxing", &EngineFlags::REGION_STAGE_AVAILABLE},  // the stage reads with ZXing-C++
    {"dmtx", &EngineFlags::LIBDMTX_AVAILABLE},
    {"pdf417", &EngineFlags::PDF417_DECODER_AVAILABLE},
    {"regions", &EngineFlags::REGION_STAGE_AVAILABLE},
}};

EngineFlags flags_without(const std::set<std::string>& without) {
    EngineFlags flags = probe_engines();
    for (const auto& [engine, flag] : ENGINE_FLAGS)
        if (without.contains(std::string(engine))) flags.*flag = false;
    return flags;
}

}  // namespace

ScanSession::ScanSession(const SessionConfig& config, CollectingSink& sink)
    : settings_(config.settings), publisher_(sink, CsvLog(config.log_dir.value_or("."))) {
    publisher_.set_auto_save(config.log_dir.has_value());
    ScanPipeline::DetectorFactory factory = create_opencv_detectors;
    if (config.without.contains("opencv-barcode"))
        factory = [] {
            return std::make_unique<WithoutBarcodeDetector>(create_opencv_detectors());
        };
    pipeline_ = std::make_unique<ScanPipeline>(flags_without(config.without), settings_, clock_,
                                               publisher_, factory);
    if (config.in_process) return;
    // The same worker processes as the window: an engine that crashes costs one call, not the run.
    workers_ = std::make_unique<WorkerFrameReader>();
    workers_->set_status_callback(
        [](const std::string& text) { std::fprintf(stderr, "quorvel-scan: %s\n", text.c_str()); });
    workers_->start(pipeline_->flags());
    pipeline_->set_frame_reader(std::ref(*workers_));
}

ScanSession::~ScanSession() { pipeline_->set_frame_reader(read_frame); }

void ScanSession::forget_reads() {
    pipeline_->registry.clear();
    pipeline_->itf = ItfConfirmer{};
}

void ScanSession::step(const cv::Mat& frame, std::chrono::milliseconds interval) {
    const cv::Mat processed = _preprocess_frame(frame);
    if (!pipeline_->detector_initialized()) pipeline_->_initialize_detectors();
    ++pipeline_->frame_count;
    pipeline_->detect_codes(frame, processed);
    clock_.advance(interval);
}

}  // namespace quorvel::scan
