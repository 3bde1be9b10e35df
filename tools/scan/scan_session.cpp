#include "scan/scan_session.h"

#include <array>
#include <string_view>

#include <cstdio>
#include <functional>
#include <limits>
#include <numeric>

#include <opencv2/core.hpp>

#include "decode/preprocess.h"
#include "live/scene_sketch.h"
#include "scan/retrying_reader.h"

namespace quorvel::scan {

namespace {

// A still's sketch keeps up to this many pixels across: a code a whole-frame read left in a
// full-HD picture still makes a block of code-like cells.
constexpr int STILL_SKETCH_WIDTH = 1920;
// And takes half the live sketch's edge strength for an edge: a soft or grey-on-grey code left
// unread must still show.
constexpr float STILL_EDGE_LEVEL = 120.f;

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
    if (config.live) clock_in_use_ = &wall_clock_;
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
            std::make_unique<ScanPipeline>(flags, settings_, *clock_in_use_, run->publisher, factory);
        run->pipeline->judge.screen.set_rules(config.rule_sets[i]);
        if (i == 0)
            run->pipeline->judge.explainer = [this, explain = config.explain,
                                        &sink = run->sink](const ReadExplanation& e) {
                waiting_.note(e);
                if (explain) explain(sink.path, e);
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
        if (config.live) {
            // A live loop's look runs beside its step, so on workers of its own.
            quick_look_workers_ = std::make_unique<WorkerFrameReader>(tool_worker_policy());
            quick_look_workers_->start(flags, {EngineFamily::ZXing, EngineFamily::OpenCv});
            quick_look_workers_->set_status_callback(config.report_status);
            primary().set_quick_look_reader(std::ref(*quick_look_workers_));
        } else {
            primary().set_quick_look_reader(std::ref(*workers_));
        }
    }
    primary().set_frame_reader(
        RetryingReader(std::move(engines), [this](AdapterId id, const std::string& why) {
            const std::lock_guard lock(losses_mutex_);
            losses_.push_back({std::string(adapter_name(id)), why});
        }));
}

std::optional<std::filesystem::path> ScanSession::missing_worker() const {
    if (!workers_ || !workers_->program_missing()) return std::nullopt;
    return workers_->program();
}

// The reader refers to the workers, which go first.
ScanSession::~ScanSession() {
    primary().set_frame_reader(read_frame);
    primary().set_quick_look_reader(read_frame);
}

void ScanSession::forget_reads() {
    for (auto& run : runs_) {
        run->pipeline->judge.forget();
        // A video numbers its frames from the start wherever it stands in the run, so its
        // crop reads do not depend on what this session read before.
        run->pipeline->frame_count = 0;
    }
    looks_ = 0;
}

void ScanSession::set_position(const std::string& path, long long frame) {
    for (auto& run : runs_) {
        run->sink.path = path;
        run->sink.frame = frame;
    }
}

void ScanSession::tag_reads(AdapterId adapter, long long frame) {
    std::vector<ToolRead>& reads = runs_.front()->sink.reads;
    for (auto r = reads.rbegin(); r != reads.rend() && r->engine.empty(); ++r) {
        r->engine = std::string(adapter_name(adapter));
        r->frame = frame;
    }
}

void ScanSession::step(const cv::Mat& frame, std::chrono::milliseconds interval) {
    run_step(frame, primary().frame_count + 1, interval);
}

void ScanSession::still_frame(const cv::Mat& frame, StillCascade& still) {
    // Numbered so that every frame of a still gets every read of the cascade, the crop reads of
    // every 3rd and 5th frame included, whatever was scanned before it.
    const long long number = next_still_frame_count(primary().frame_count);
    if (still.thorough) return run_step(frame, number, FRAME_INTERVAL);

    // The region stage passes over the places of codes on show; those the look is about to
    // publish it still reads, as it would have without the look: a label of several symbols is
    // one region, and a code read there first would hide its neighbours.
    std::vector<Polygon> shown;
    for (const ActiveDetection& on_show : primary().judge.registry.active_detections())
        shown.push_back(on_show.bbox);
    const bool looked = run_look(frame, number);
    const bool published = runs_.front()->sink.reads.size() > still.first_read;
    // The look settles the still when it published, no code waits for more evidence and nothing
    // code-like is left outside what was read.
    if (looked && published && !waiting_.any() && explains(frame, still.first_read)) {
        still.settled = true;
        for (auto& run : runs_) run->pipeline->frame_count = number;
        clock_.advance(FRAME_INTERVAL);
        return;
    }
    run_step(frame, number, FRAME_INTERVAL, shown);
    still.settled = !waiting_.any();
}

bool ScanSession::run_look(const cv::Mat& frame, long long camera_frame) {
    ScanPipeline& pipeline = primary();
    for (auto& run : runs_)
        if (!run->pipeline->detector_initialized()) run->pipeline->_initialize_detectors();
    const FrameInput input = pipeline.make_quick_look(frame);
    const long long look = ++looks_;
    bool failed = false;
    last_tally_ = {};
    pipeline.read_quick_look(input, [&](const AdapterReads& reads) {
        failed = failed || reads.outcome.failed;
        accept_in_every_run(reads, [&](ScanPipeline& run, AcceptTally* tally) {
            run.accept_quick_look(reads, look, camera_frame, tally);
        });
    });
    // A failed look explains nothing; the step's own call of the engine says what went wrong.
    return !failed;
}

bool ScanSession::explains(const cv::Mat& frame, std::size_t first_read) {
    // What the still's reads so far and the places of reads that wait account for.
    std::vector<Polygon> outlines = primary().judge.held_places(clock_.now());
    const std::vector<ToolRead>& reads = runs_.front()->sink.reads;
    for (std::size_t i = first_read; i < reads.size(); ++i)
        if (reads[i].read.polygon) outlines.push_back(*reads[i].read.polygon);
    const SceneSketch sketch = sketch_scene(frame, STILL_SKETCH_WIDTH, STILL_EDGE_LEVEL);
    return cv::countNonZero(unexplained_cells(sketch, outlines)) == 0;
}

void ScanSession::run_step(const cv::Mat& frame, long long frame_count,
                           std::chrono::milliseconds interval,
                           const std::optional<std::vector<Polygon>>& skip) {
    // Every run counts the frame; the first one's engines read it for all.
    FrameInput input = primary().begin_step(frame, frame_count);
    if (skip) input.skip_outlines = *skip;
    for (std::size_t i = 1; i < runs_.size(); ++i) runs_[i]->pipeline->begin_step(frame, frame_count);
    last_tally_ = {};
    primary().read_frame_streaming(input, [&](const AdapterReads& reads) {
        accept_in_every_run(reads, [&](ScanPipeline& run, AcceptTally* tally) {
            run.accept_reads(reads, frame_count, std::nullopt, tally);
        });
    });
    clock_.advance(interval);
}

void ScanSession::accept_in_every_run(
    const AdapterReads& reads, const std::function<void(ScanPipeline&, AcceptTally*)>& accept) {
    // Every run accepts the same results, adapter by adapter, so each read is known by the
    // adapter that published it; the first run's tally is the session's.
    for (auto& run : runs_) {
        std::vector<ToolRead>& published = run->sink.reads;
        const std::size_t before = published.size();
        accept(*run->pipeline, run == runs_.front() ? &last_tally_ : nullptr);
        for (std::size_t i = before; i < published.size(); ++i)
            published[i].engine = std::string(adapter_name(reads.adapter));
    }
}

}  // namespace quorvel::scan
