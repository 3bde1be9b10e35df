#pragma once

#include <functional>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "model/clock.h"
#include "judge/read_screen.h"
#include "decode/still_burst.h"
#include "decode/scan_pipeline.h"
#include "results/publication.h"
#include "results/settings.h"
#include "scan/read_output.h"
#include "scan/waiting_codes.h"
#include "workers/worker_frame_reader.h"

namespace quorvel::scan {

struct SessionConfig {
    Settings settings;
    std::set<std::string> without;  // engines run as if absent
    std::optional<ScanArea> scan_area;  // only this part of each frame is read
    std::optional<std::filesystem::path> log_dir;
    bool in_process = false;
    // The frames come from a camera, read by the live loop: the pipeline keeps the wall clock's
    // time, and the quick looks have workers of their own beside the steps', as in the window.
    bool live = false;
    // The screening rules of each acceptance run. The first is the session's own; the others
    // (for the evaluation) accept the very same engine results with other rules.
    std::vector<unsigned> rule_sets = {ALL_SCREEN_RULES};
    // Where a worker's status lines go (an engine switched off).
    std::function<void(const std::string&)> report_status;
    // Hears what became of every read of the session's own run, with the input it came from
    // (--explain); none: nothing.
    std::function<void(const std::string& path, const ReadExplanation&)> explain;
};

// Reads of one adapter in one frame lost to a failure, or cut to fit.
struct LostReads {
    std::string engine;
    std::string why;
};

// The worker policy of the tool: its answer must not depend on load, so an engine is never
// switched off for failing, and a worker that failed comes back at once for the retry.
WorkerPolicy tool_worker_policy();

// The window's pipeline without the window: frame steps over still images, videos or a camera.
class ScanSession {
public:
    static constexpr std::chrono::milliseconds FRAME_INTERVAL = STILL_FRAME_INTERVAL;

    explicit ScanSession(const SessionConfig& config);
    ~ScanSession();

    // Forgets repeats, pending ITF sightings and screening memory, as for a new, unrelated input.
    void forget_reads();

    // One frame step: preprocess, detectors on the first frame, count, decode; then time moves on.
    void step(const cv::Mat& frame, std::chrono::milliseconds interval = FRAME_INTERVAL);
    // A still's frames, cheapest first (the tool's default). Each frame of the burst gets the
    // window's quick look (ZXing-C++'s whole-frame read and OpenCV's barcode detector, reading
    // held places closely) before anything else; every engine and the region stage read it too
    // unless the look published, no code waits for more evidence (an ITF's confirmation, a second
    // view) and no block of code-like cells lies outside what was read. The burst ends as soon as
    // no code waits. With `thorough` every frame goes
    // through every engine, as the burst of a camera held still.
    struct StillCascade {
        bool thorough = false;
        bool settled = false;        // no code waits: the burst can end
        std::size_t first_read = 0;  // the still's reads in the first run's sink start here
    };
    // With one row per engine label every engine's spelling is a row of its own: every engine
    // reads every frame.
    StillCascade begin_still(bool thorough) {
        waiting_.clear();
        return {thorough || !settings_.one_row_per_code, false, runs_.front()->sink.reads.size()};
    }
    // The next frame of the still.
    void still_frame(const cv::Mat& frame, StillCascade& still);

    std::size_t acceptance_runs() const { return runs_.size(); }
    // What acceptance run `run` published since its reads were last taken.
    CollectingSink& sink(std::size_t run = 0) { return runs_.at(run)->sink; }
    // Where the next reads come from, for every run's sink.
    void set_position(const std::string& path, long long frame);
    // Reads lost or cut since the last call (a live loop's step reports them on its thread).
    std::vector<LostReads> take_losses() {
        const std::lock_guard lock(losses_mutex_);
        return std::exchange(losses_, {});
    }

    // The pipeline and clock a live loop drives (a live session's).
    ScanPipeline& live_pipeline() { return primary(); }
    Clock& live_clock() { return *clock_in_use_; }
    // The reads published since the last call came from `adapter`, in camera frame `frame`.
    void tag_reads(AdapterId adapter, long long frame);

    const EngineFlags& flags() const { return primary().flags(); }
    // What the first run made of the last step's reads.
    const AcceptTally& last_tally() const { return last_tally_; }

    // The worker program looked for and not found; nothing when found or not wanted.
    std::optional<std::filesystem::path> missing_worker() const;
    // Every read of the session's own run also goes here (the outbox); none: nowhere else.
    void set_observer(PublicationObserver* observer) {
        runs_.front()->publisher.set_observer(observer);
    }
    // Writes the CSV rows the log could not take so far; how many still wait.
    std::size_t retry_csv_rows() { return runs_.front()->publisher.retry_waiting_rows(); }

private:
    struct AcceptanceRun {
        CollectingSink sink;
        Publisher publisher;
        std::unique_ptr<ScanPipeline> pipeline;
        AcceptanceRun(const CsvLog& log) : publisher(sink, log) {}
    };
    ScanPipeline& primary() const { return *runs_.front()->pipeline; }
    // `skip`: the outlines the region stage passes over (none: the codes on show).
    void run_step(const cv::Mat& frame, long long frame_count, std::chrono::milliseconds interval,
                  const std::optional<std::vector<Polygon>>& skip = std::nullopt);
    // One adapter's reads accepted by every acceptance run through `accept`.
    void accept_in_every_run(const AdapterReads& reads,
                             const std::function<void(ScanPipeline&, AcceptTally*)>& accept);
    // The quick look at camera frame `camera_frame`; false when an engine of it failed.
    bool run_look(const cv::Mat& frame, long long camera_frame);
    // Whether the still's reads so far, and the places of codes that wait, explain every
    // code-like part of the picture.
    bool explains(const cv::Mat& frame, std::size_t first_read);

    Settings settings_;
    SimulatedClock clock_;
    SystemClock wall_clock_;
    Clock* clock_in_use_ = &clock_;  // the wall clock's in a live session
    long long looks_ = 0;
    WaitingCodes waiting_;  // of the still being read
    std::vector<std::unique_ptr<AcceptanceRun>> runs_;
    std::unique_ptr<WorkerFrameReader> workers_;
    std::unique_ptr<WorkerFrameReader> quick_look_workers_;  // a live session's
    std::mutex losses_mutex_;
    std::vector<LostReads> losses_;
    AcceptTally last_tally_;
};

}  // namespace quorvel::scan
