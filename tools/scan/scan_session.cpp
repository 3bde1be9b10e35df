#include "scan/scan_session.h"

#include <array>
#include <string_view>

#include <cstdio>
#include <functional>
#include <limits>
#include <numeric>

#include "decode/preprocess.h"
#include "scan/retrying_reader.h"

namespace quorvel::scan {

namespace {

// How much longer than the window the tool waits for a worker.
constexpr int TOOL_DEADLINE_FACTOR = 30;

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

WorkerPolicy tool_worker_policy() {
    WorkerPolicy policy;
    policy.failures_to_disable = std::numeric_limits<int>::max();
    policy.first_backoff = std::chrono::milliseconds(0);
    // A slow call is waited for: on a loaded machine the window's deadlines would turn load
    // into lost reads. They still end a worker that hangs.
    policy.call_deadline *= TOOL_DEADLINE_FACTOR;
    policy.startup_deadline *= TOOL_DEADLINE_FACTOR;
    return policy;
}

ScanSession::ScanSession(const SessionConfig& config) : settings_(config.settings) {
    ScanPipeline::DetectorFactory factory = create_opencv_detectors;
    if (config.without.contains("opencv-barcode"))
        factory = [] {
            return std::make_unique<WithoutBarcodeDetector>(create_opencv_detectors());
        };
    const EngineFlags flags = flags_without(config.without);
    for (std::size_t i = 0; i < config.rule_sets.size(); ++i) {
        auto run = std::make_unique<AcceptanceRun>(CsvLog(config.log_dir.value_or(".")));
        run->publisher.set_auto_save(i == 0 && config.log_dir.has_value());
        run->publisher.forms().set_code39_full_ascii(settings_.reads.code39_full_ascii);
        run->pipeline =
            std::make_unique<ScanPipeline>(flags, settings_, clock_, run->publisher, factory);
        run->pipeline->screen.set_rules(config.rule_sets[i]);
        if (i == 0 && config.explain)
            run->pipeline->explainer = [explain = config.explain,
                                        &sink = run->sink](const ReadExplanation& e) {
                explain(sink.path, e);
            };
        run->pipeline->set_scan_area(config.scan_area);
        runs_.push_back(std::move(run));
    }
    FrameReader engines = read_frame;
    if (!config.in_process) {
        // The same worker processes as the window: an engine that crashes costs one call, not
        // the run.
        workers_ = std::make_unique<WorkerFrameReader>(tool_worker_policy());
        // A missing worker program is the caller's to report (missing_worker), once.
        workers_->start(flags);
        workers_->set_status_callback(config.report_status);
        engines = std::ref(*workers_);
    }
    primary().set_frame_reader(
        RetryingReader(std::move(engines), [this](AdapterId id, const std::string& why) {
            losses_.push_back({std::string(adapter_name(id)), why});
        }));
}

std::optional<std::filesystem::path> ScanSession::missing_worker() const {
    if (!workers_ || !workers_->program_missing()) return std::nullopt;
    return workers_->program();
}

// The reader refers to the workers, which go first.
ScanSession::~ScanSession() { primary().set_frame_reader(read_frame); }

void ScanSession::forget_reads() {
    for (auto& run : runs_) {
        run->pipeline->registry.clear();
        run->pipeline->itf = ItfConfirmer{};
        run->pipeline->agreement.clear();
        run->pipeline->screen.clear();
        run->pipeline->quick_look_screen.clear();
        run->pipeline->held_spots = HeldSpots{};
        // A video numbers its frames from the start wherever it stands in the run, so its
        // crop reads do not depend on what this session read before.
        run->pipeline->frame_count = 0;
    }
}

void ScanSession::set_position(const std::string& path, long long frame) {
    for (auto& run : runs_) {
        run->sink.path = path;
        run->sink.frame = frame;
    }
}

void ScanSession::step(const cv::Mat& frame, std::chrono::milliseconds interval) {
    run_step(frame, primary().frame_count + 1, interval);
}

void ScanSession::step_still(const cv::Mat& frame) {
    run_step(frame, next_still_frame_count(primary().frame_count), FRAME_INTERVAL);
}

void ScanSession::run_step(const cv::Mat& frame, long long frame_count,
                           std::chrono::milliseconds interval) {
    // Every run counts the frame; the first one's engines read it for all.
    const FrameInput input = primary().begin_step(frame, frame_count);
    for (std::size_t i = 1; i < runs_.size(); ++i) runs_[i]->pipeline->begin_step(frame, frame_count);
    // Every run accepts the same results, adapter by adapter, so each read is known by the
    // adapter that published it.
    last_tally_ = {};
    primary().read_frame_streaming(input, [&](const AdapterReads& reads) {
        for (auto& run : runs_) {
            std::vector<ToolRead>& published = run->sink.reads;
            const std::size_t before = published.size();
            run->pipeline->accept_reads(reads, frame_count, std::nullopt,
                                        run == runs_.front() ? &last_tally_ : nullptr);
            for (std::size_t i = before; i < published.size(); ++i)
                published[i].engine = std::string(adapter_name(reads.adapter));
        }
    });
    clock_.advance(interval);
}

}  // namespace quorvel::scan
