#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/raw_result.h"
#include "platform/channel.h"
#include "platform/child_process.h"
#include "workers/engine_family.h"
#include "workers/wire_format.h"
#include "workers/worker_policy.h"

namespace quorvel {

struct SettledCall {
    std::uint64_t sequence = 0;
    EngineOutcome outcome;
    // The worker failed while only calls sent ahead were pending; the failure was not counted.
    bool uncounted_failure = false;
};

// The main process's keeper of one engine family's worker: starts it, sends it calls, takes
// its answers without trusting them, and ends it when it dies, breaks the protocol or misses a
// deadline. Every call it had then fails; the worker is restarted after a back-off, and after
// repeated failures the family is switched off for the rest of the run.
class WorkerHost {
  public:
    WorkerHost(EngineFamily family, const WorkerPolicy& policy, std::filesystem::path program,
               NativeHandle shared_memory, int priority_drop);

    EngineFamily family() const { return family_; }
    bool disabled() const { return disabled_; }
    bool running() const { return child_.running(); }
    long worker_id() const { return child_.id(); }
    int starts() const { return starts_; }

    // Called once when the family is switched off after failing.
    std::function<void(EngineFamily)> on_disabled;

    // Switches the family off before any worker ran, e.g. when the worker program is missing.
    void switch_off() { disabled_ = true; }

    // Starts the worker when it is not running and its back-off has passed.
    void start_if_due(SteadyTime now);

    // Queues a call. False when no worker can take it (switched off, restarting).
    // A speculative call's failure does not count against the engine until confirm().
    bool submit(const WorkerRequest& request, int slot, bool speculative, SteadyTime now);
    void confirm(std::uint64_t sequence);

    bool has_pending() const { return !pending_.empty(); }
    unsigned busy_slots() const;
    const Channel& channel() const { return channel_; }
    // When service() next needs to look at the call in progress (or the start); max() when
    // nothing is pending.
    SteadyTime next_deadline() const;

    // Takes what has arrived and enforces the deadlines; appends every call that ended.
    void service(SteadyTime now, std::vector<SettledCall>& settled);

    // Counts a failure that service() let pass (uncounted_failure), once it turns out the call
    // was wanted after all.
    void count_failure(SteadyTime now);

  private:
    struct Pending {
        std::uint64_t sequence;
        int slot;
        bool speculative;
        std::chrono::milliseconds deadline;  // from when the worker can start it
    };

    void fail(const std::string& why, SteadyTime now, std::vector<SettledCall>& settled);
    // The call at the head of the queue starts counting its time now.
    void start_head_clock(SteadyTime now);
    // Why the worker has overrun its start or its call, if it has.
    std::optional<std::string> overrun(SteadyTime now);
    void record_failure(SteadyTime now);
    // Handles every whole message in the inbox; false (with `error`) on a protocol failure.
    bool take_messages(SteadyTime now, std::vector<SettledCall>& settled, std::string& error);

    EngineFamily family_;
    const WorkerPolicy& policy_;
    std::filesystem::path program_;
    NativeHandle shared_memory_;
    int priority_drop_;

    ChildProcess child_;
    Channel channel_;
    std::string inbox_;
    bool ready_ = false;
    SteadyTime ready_by_{};
    std::deque<Pending> pending_;
    SteadyTime head_since_{};  // when the worker could start the first pending call
    // The worker's processor time then, and when it last moved.
    std::optional<std::chrono::nanoseconds> head_cpu_start_;
    std::chrono::nanoseconds last_cpu_{0};
    SteadyTime last_progress_at_{};
    SteadyTime last_checked_{};
    std::optional<std::string> send_failure_;

    std::deque<SteadyTime> failures_;
    SteadyTime restart_at_{};
    bool disabled_ = false;
    int starts_ = 0;
};

}  // namespace quorvel
