/*
 * Times single pipeline steps and prints the results as tables. stream_step runs one step and
 * notes, per adapter, when its reads came out, how many there were and whether it failed. The two
 * print functions take the steps grouped by frame: one prints medians over a frame's steps, the
 * other the counts of its last step. Both pick their columns through called_adapters, so header
 * and rows line up.
 */
#include "stream_steps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "decode/preprocess.h"

namespace quorvel::bench {

namespace {

// Used to index the arrays of StreamedStep, so each id's value must be below
// DISPATCH_ORDER.size().
constexpr std::size_t index_of(AdapterId id) { return static_cast<std::size_t>(id); }

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Takes a copy because it sorts. An even count gives the mean of the middle two, so 4 and 10 make
// 7; no values give nullopt, which print_ms shows as a dash.
std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The adapters a table shows: those any of the frames' steps called.
std::vector<AdapterId> called_adapters(const std::vector<StreamedFrame>& frames) {
    std::vector<AdapterId> out;
    // Columns follow the dispatch order, whatever order the reads came out in.
    for (AdapterId id : DISPATCH_ORDER) {
        const bool called = std::any_of(frames.begin(), frames.end(), [id](const StreamedFrame& f) {
            return std::any_of(f.steps.begin(), f.steps.end(), [id](const StreamedStep& s) {
                return s.emitted_ms[index_of(id)].has_value();
            });
        });
        if (called) out.push_back(id);
    }
    return out;
}

void print_header(const std::string& title, const std::vector<AdapterId>& adapters,
                  const char* last_columns) {
    std::printf("\n%s\n%-12s", title.c_str(), "frame");
    for (AdapterId id : adapters) std::printf(" %15s", std::string(adapter_name(id)).c_str());
    std::printf(" %s\n", last_columns);
}

void print_ms(const std::optional<double>& ms) {
    if (ms)
        std::printf(" %15.1f", *ms);
    else
        std::printf(" %15s", "-");
}

}  // namespace

StreamedStep stream_step(ScanPipeline& pipeline, const cv::Mat& frame, long long frame_count) {
    StreamedStep step;
    // Started before begin_step, so the preparation of the frame counts towards every time below.
    const auto t0 = std::chrono::steady_clock::now();
    const FrameInput input = pipeline.begin_step(frame, frame_count);
    pipeline.read_frame_streaming(input, [&](AdapterReads reads) {
        // Taken before accept_reads, so an adapter's own acceptance is not part of its time.
        const double at = ms_since(t0);
        const std::size_t i = index_of(reads.adapter);
        step.emitted_ms[i] = at;
        step.results[i] = static_cast<int>(reads.outcome.results.size());
        step.failed[i] = reads.outcome.failed;
        // Emits without reads do not count: an empty one at 12 ms and one with two reads at 30 ms
        // give 30.
        if (!reads.outcome.results.empty() && !step.first_read_ms) step.first_read_ms = at;
        pipeline.accept_reads(reads, input.frame_count);
    });
    step.end_ms = ms_since(t0);
    return step;
}

void print_emit_times(const std::string& title, const std::vector<StreamedFrame>& frames) {
    if (frames.empty()) return;
    const std::vector<AdapterId> adapters = called_adapters(frames);
    print_header(title, adapters, "    first read  end of step");
    for (const StreamedFrame& f : frames) {
        std::printf("%-12s", f.name.c_str());
        for (AdapterId id : adapters) {
            std::vector<double> at;
            // Steps that did not call this adapter are left out instead of counting as 0 ms, which
            // would pull the median down.
            for (const StreamedStep& s : f.steps)
                if (s.emitted_ms[index_of(id)]) at.push_back(*s.emitted_ms[index_of(id)]);
            print_ms(median(at));
        }
        std::vector<double> first, end;
        for (const StreamedStep& s : f.steps) {
            // This median covers just the steps that read something, the end time all of them, so
            // the two can rest on different numbers of steps.
            if (s.first_read_ms) first.push_back(*s.first_read_ms);
            end.push_back(s.end_ms);
        }
        print_ms(median(first));
        std::printf(" %12.1f\n", median(end).value_or(0));
    }
}

void print_reads_per_engine(const std::string& title, const std::vector<StreamedFrame>& frames) {
    if (frames.empty()) return;
    const std::vector<AdapterId> adapters = called_adapters(frames);
    print_header(title, adapters, " end of step");
    for (const StreamedFrame& f : frames) {
        // back() needs at least one step; a frame without any gets no row here.
        if (f.steps.empty()) continue;
        const StreamedStep& last = f.steps.back();
        std::printf("%-12s", f.name.c_str());
        for (AdapterId id : adapters) {
            const std::size_t i = index_of(id);
            // Asked first, since an adapter that was not called also has a count of 0 and no
            // failure. It can still have a column because another step or frame called it.
            if (!last.emitted_ms[i])
                std::printf(" %15s", "not asked");
            else if (last.failed[i])
                std::printf(" %15s", "FAILED");
            else
                std::printf(" %15d", last.results[i]);
        }
        std::printf(" %11.1f\n", last.end_ms);
    }
}

}  // namespace quorvel::bench
