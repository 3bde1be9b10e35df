#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/dispatch.h"
#include "decode/frame_input.h"
#include "platform/program_layout.h"
#include "workers/engine_family.h"
#include "workers/shared_frame.h"
#include "workers/wire_format.h"
#include "workers/worker_host.h"
#include "workers/worker_policy.h"

namespace quorvel {

// Where one frame's time went, for the benchmark.
struct StepTiming {
    // Copying the frame to the workers and sending the calls: wall time, which includes any
    // time the woken workers kept this thread off a busy processor, and this thread's own
    // processor time.
    std::chrono::nanoseconds hand_off{0};
    std::chrono::nanoseconds hand_off_cpu{0};
    std::chrono::nanoseconds total{0};  // the whole call, hand-off included
};

// Runs the engine halves of a frame in worker processes, one per engine family, side by side,
// and emits exactly what read_frame emits: the same adapters in the same order with the same
// raw results and read counts. Each adapter is emitted as soon as it and every adapter before
// it have answered, so a fast engine's reads need not wait for a slow one's. A worker that dies
// or hangs costs only its own adapters' calls of the frame (they come back failed). Install
// with `pipeline.set_frame_reader(std::ref(reader))`; the workers run their own
// default_adapters(), so the table passed in is not used.
//
// Any one thread may read frames, one at a time; the callbacks run on that thread.
class WorkerFrameReader {
  public:
    explicit WorkerFrameReader(WorkerPolicy policy = {},
                               std::filesystem::path program = default_worker_program());
    ~WorkerFrameReader();
    WorkerFrameReader(const WorkerFrameReader&) = delete;
    WorkerFrameReader& operator=(const WorkerFrameReader&) = delete;

    // The worker program of the running executable: beside it, or where it is installed.
    static std::filesystem::path default_worker_program();

    void operator()(const FrameInput& input, const AdapterTable& adapters,
                    const ReadsEmitter& emit);

    // Starts every worker of `families` these flags can call, so the first frame does not wait
    // for them. Without the worker program those engines are switched off at once, with one
    // status line that says where the program was looked for.
    void start(const EngineFlags& flags,
               const std::vector<EngineFamily>& families = {ENGINE_FAMILIES.begin(),
                                                            ENGINE_FAMILIES.end()});

    // Whether start() found no worker program at program().
    bool program_missing() const { return program_missing_; }
    const std::filesystem::path& program() const { return program_; }

    // Called with a status line (Japanese) when an engine is switched off for the rest of the run.
    void set_status_callback(std::function<void(const std::string&)> callback) {
        status_callback_ = std::move(callback);
    }

    // Copies a frame into the shared block as a step does, and nothing else: the hand-off cost.
    std::chrono::nanoseconds time_hand_off(const cv::Mat& frame, const cv::Mat& processed);
    const StepTiming& last_step() const { return last_step_; }

    // Tests shorten deadlines and back-offs between frames.
    WorkerPolicy& policy() { return policy_; }

    bool engine_disabled(EngineFamily family) const { return host(family).disabled(); }
    // The worker's process id, 0 when it is not running.
    long worker_id(EngineFamily family) const { return host(family).worker_id(); }
    int worker_starts(EngineFamily family) const { return host(family).starts(); }

    // Test-only: the next call of `adapter` asks its worker to misbehave. Workers honour it only
    // when started with QUORVEL_WORKER_FAULTS=1 in the environment.
    void inject_fault(AdapterId adapter, WorkerFault fault);

  private:
    struct Call {
        bool wanted = false;  // dispatch calls this adapter in this frame
        bool sent = false;
        bool speculative = false;  // sent ahead of knowing whether it is wanted
        std::uint64_t sequence = 0;
        std::optional<EngineOutcome> outcome;
        bool uncounted_failure = false;
    };
    using Calls = std::array<Call, DISPATCH_ORDER.size()>;

    WorkerHost& host(EngineFamily family) { return *hosts_[static_cast<std::size_t>(family)]; }
    const WorkerHost& host(EngineFamily family) const {
        return *hosts_[static_cast<std::size_t>(family)];
    }
    bool run_libdmtx_ahead(SteadyTime now) const;
    void send(AdapterId id, Call& call, const FrameInput& input, const FrameLocation& where,
              SteadyTime now);
    // Waits for what arrives next and files it under its call.
    void wait_and_settle(Calls& calls);
    // Emits the calls from `next` on that are settled with no unsettled call before them;
    // returns the first one still waited for (the order's size once all are out).
    std::size_t emit_settled(Calls& calls, std::size_t next, bool libdmtx_decided,
                             const ReadsEmitter& emit);
    void settle_libdmtx_failure(Call& libdmtx, SteadyTime now);
    // Settled calls that belong to no call of this frame: stops running ahead after a failure.
    void note_stale(const std::vector<SettledCall>& settled, SteadyTime now);
    void emit_all_failed(const FrameInput& input, const std::string& why,
                         const ReadsEmitter& emit) const;

    WorkerPolicy policy_;
    std::filesystem::path program_;
    SharedFrame shared_frame_;
    std::array<std::unique_ptr<WorkerHost>, ENGINE_FAMILIES.size()> hosts_;
    std::uint64_t next_sequence_ = 1;
    std::array<WorkerFault, DISPATCH_ORDER.size()> faults_{};
    SteadyTime run_ahead_paused_until_{};
    bool previous_frame_read_something_ = false;  // by ZXing-C++ and ZBar
    std::atomic<bool> in_step_{false};
    StepTiming last_step_;
    std::function<void(const std::string&)> status_callback_;
    bool program_missing_ = false;
};

}  // namespace quorvel
