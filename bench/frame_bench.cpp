// Where the time of a frame step goes: each adapter's engine half alone, the whole
// detect_codes (engine halves + acceptance) on synthetic 1920 × 1080 frames, when each engine's
// reads come out of a streaming step, and what every engine reads in 3840 × 2160 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "bench_frames.h"
#include "decode/dispatch.h"
#include "decode/preprocess.h"
#include "decode/scan_pipeline.h"
#include "stream_steps.h"
#include "workers/worker_frame_reader.h"

namespace quorvel::bench {
namespace {

class NullSink final : public ResultSink {
public:
    void publish(const PublishedRead&) override {}
};

FrameInput input_for(const cv::Mat& frame, long long frame_count, const EngineFlags& flags,
                     bool barcode_detector) {
    FrameInput in;
    in.frame = frame;
    in.processed = _preprocess_frame(frame);
    in.frame_count = frame_count;
    in.flags = flags;
    in.barcode_detector_present = barcode_detector;
    return in;
}

// One engine half on one frame. frame_count 1 runs ZXing-C++'s whole-frame reads only;
// 15 runs its crop reads too when nothing is found.
void engine_half(benchmark::State& state, AdapterId id, const cv::Mat& frame, long long frame_count) {
    static const std::unique_ptr<OpenCvDetectors> detectors = create_opencv_detectors();
    static const AdapterTable adapters = default_adapters(detectors);
    const EngineFlags flags = probe_engines();
    const FrameInput in = input_for(frame, frame_count, flags, detectors->has_barcode_detector());
    const EngineHalf& half = adapter_of(adapters, id).read;
    if (!half) {
        state.SkipWithError("engine not compiled in");
        return;
    }
    int results = 0;
    for (auto _ : state) {
        EngineOutcome outcome = half(in);
        results = static_cast<int>(outcome.results.size());
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["results"] = results;
}

// A pipeline with the real engines, fed as the frame loop feeds it, publishing nowhere. With
// `workers`, the engine halves run in worker processes, side by side.
struct BenchPipeline {
    SystemClock clock;
    NullSink sink;
    Publisher publisher{sink, CsvLog{}};
    Settings settings;
    ScanPipeline pipeline{probe_engines(), settings, clock, publisher};

    explicit BenchPipeline(WorkerFrameReader* workers) {
        publisher.set_auto_save(false);
        pipeline._initialize_detectors();
        if (workers) {
            workers->start(pipeline.flags());
            pipeline.set_frame_reader(std::ref(*workers));
        }
    }
    // Every step reads as new, as the first frame that shows its code.
    void reset_for_step(long long frame_count) {
        pipeline.judge.registry.clear();
        pipeline.frame_count = frame_count;
    }
};

// A whole step's decoding as the frame loop runs it: preprocess, detect_codes.
void run_steps(benchmark::State& state, const cv::Mat& frame, long long frame_count,
               WorkerFrameReader* workers) {
    BenchPipeline bench(workers);
    for (auto _ : state) {
        bench.reset_for_step(frame_count);
        const cv::Mat processed = _preprocess_frame(frame);
        bench.pipeline.detect_codes(frame, processed);
    }
}

WorkerFrameReader& bench_workers() {
    static WorkerFrameReader workers(WorkerPolicy{}, QUORVEL_WORKER_PROGRAM);
    return workers;
}

void detect_codes(benchmark::State& state, const cv::Mat& frame, long long frame_count) {
    run_steps(state, frame, frame_count, nullptr);
}

void detect_codes_in_workers(benchmark::State& state, const cv::Mat& frame, long long frame_count) {
    run_steps(state, frame, frame_count, &bench_workers());
}

// Copying a frame into the shared block the workers read: the added cost of the workers.
void hand_off(benchmark::State& state, const cv::Mat& frame) {
    WorkerFrameReader& workers = bench_workers();
    const cv::Mat processed = _preprocess_frame(frame);
    for (auto _ : state)
        state.SetIterationTime(
            std::chrono::duration<double>(workers.time_hand_off(frame, processed)).count());
}

std::vector<StreamedFrame>& streamed_1080p() {
    static std::vector<StreamedFrame> frames;
    return frames;
}
std::vector<StreamedFrame>& streamed_4k() {
    static std::vector<StreamedFrame> frames;
    return frames;
}

// Steps through the workers, noting when each adapter's reads are emitted.
void stream_steps(benchmark::State& state, const BenchFrame& f,
                  std::vector<StreamedFrame>* record) {
    BenchPipeline bench(&bench_workers());
    auto it = std::find_if(record->begin(), record->end(),
                           [&](const StreamedFrame& s) { return s.name == f.name; });
    StreamedFrame& out =
        it != record->end() ? *it : record->emplace_back(StreamedFrame{f.name, {}});
    for (auto _ : state) {
        bench.reset_for_step(1);
        out.steps.push_back(stream_step(bench.pipeline, f.frame, 1));
    }
}

void preprocess(benchmark::State& state, const cv::Mat& frame) {
    for (auto _ : state) benchmark::DoNotOptimize(_preprocess_frame(frame));
}

const struct {
    AdapterId id;
    long long frame_count;
    const char* name;
} ENGINE_RUNS[] = {
    {AdapterId::ZXing, 1, "zxing/reads1-3"},
    {AdapterId::ZXing, 15, "zxing/reads1-6"},
    {AdapterId::ZBar, 1, "zbar"},
    {AdapterId::Libdmtx, 1, "libdmtx"},
    {AdapterId::Pdf417Decoder, 1, "pdf417-decoder"},
    {AdapterId::OpenCvBarcode, 1, "opencv-barcode"},
    {AdapterId::OpenCvFallback, 1, "opencv-fallback"},
    {AdapterId::Regions, 1, "regions"},
};

// Enough steps for a median, few enough at 4K to finish in a minute on two cores.
constexpr int STREAM_STEPS_1080P = 9;
constexpr int STREAM_STEPS_4K = 3;

[[maybe_unused]] const bool registered = [] {
    for (const BenchFrame& f : bench_frames()) {
        benchmark::RegisterBenchmark(("preprocess/" + f.name).c_str(), preprocess, f.frame)
            ->Unit(benchmark::kMillisecond);
        for (const auto& run : ENGINE_RUNS)
            benchmark::RegisterBenchmark((std::string("engine/") + run.name + "/" + f.name).c_str(),
                                         engine_half, run.id, f.frame, run.frame_count)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        benchmark::RegisterBenchmark(("detect_codes/frame1/" + f.name).c_str(), detect_codes, f.frame, 1)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark(("detect_codes/frame15/" + f.name).c_str(), detect_codes, f.frame, 15)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        // Wall time: the workers' processor time is not this thread's.
        benchmark::RegisterBenchmark(("step/single-process/" + f.name).c_str(), detect_codes, f.frame, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3.0);
        benchmark::RegisterBenchmark(("step/workers/" + f.name).c_str(), detect_codes_in_workers, f.frame, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3.0);
        benchmark::RegisterBenchmark(("hand-off/" + f.name).c_str(), hand_off, f.frame)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->MinTime(0.5);
    }
    for (const BenchFrame& f : bench_frames())
        benchmark::RegisterBenchmark(("stream/workers/" + f.name).c_str(), stream_steps, f,
                                     &streamed_1080p())
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(STREAM_STEPS_1080P);
    for (const BenchFrame& f : bench_frames_4k())
        benchmark::RegisterBenchmark(("stream/workers-4k/" + f.name).c_str(), stream_steps, f,
                                     &streamed_4k())
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(STREAM_STEPS_4K);
    return true;
}();

// Prints the usual table, then the step times of both ways side by side with their ratio.
class StepComparison final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const BenchFrame& f : bench_frames()) {
            const double single = lookup("step/single-process/" + f.name);
            const double workers = lookup("step/workers/" + f.name);
            const double handoff = lookup("hand-off/" + f.name);
            if (single <= 0 || workers <= 0) continue;
            if (!header) {
                std::printf("\n%-12s %18s %14s %8s %14s\n", "frame", "single-process ms", "workers ms",
                            "ratio", "hand-off ms");
                header = true;
            }
            std::printf("%-12s %18.1f %14.1f %8.2f %14.2f\n", f.name.c_str(), single, workers,
                        workers / single, handoff);
        }
        print_emit_times(
            "Streaming steps through the workers, 1920 x 1080: ms from the step's "
            "start until each engine's reads were out (median of " +
                std::to_string(STREAM_STEPS_1080P) + " steps)",
            streamed_1080p());
        print_reads_per_engine(
            "Streaming steps through the workers, 3840 x 2160: raw reads per "
            "engine in the last step, and its ms",
            streamed_4k());
    }

private:
    double lookup(const std::string& prefix) const {
        for (const auto& [name, time] : times_)
            if (name.rfind(prefix, 0) == 0) return time;
        return 0;
    }

    std::map<std::string, double> times_;
};

}  // namespace
}  // namespace quorvel::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quorvel::bench::StepComparison reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
