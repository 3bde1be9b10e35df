#pragma once

#include <chrono>
#include <cstdint>

#include "workers/engine_family.h"

namespace quorvel {

// How the libdmtx call, which runs only when ZXing-C++ and ZBar read nothing, is scheduled.
// The reads are the same either way; only the time differs.
enum class LibdmtxSchedule {
    // Sent with the other calls at the start of the frame, in a worker of lower priority, and
    // its result dropped when ZXing-C++ or ZBar read something. Takes libdmtx off the frame's
    // critical path where nothing is read, but competes for the processors where something is.
    RunAhead,
    // Sent only once ZXing-C++ and ZBar have answered with nothing.
    Wait,
    // Runs ahead when ZXing-C++ and ZBar read nothing in the previous frame, waits otherwise:
    // a camera's frame mostly shows what the one before it showed.
    FollowPreviousFrame,
};

// How the worker processes are run and watched. Defaults suit the program; tests shorten them.
struct WorkerPolicy {
    // Processor time one engine call on a frame of up to call_deadline_pixels may use. It is
    // the worker's own processor time, so a busy machine, which keeps the worker waiting for a
    // processor, fails no call. An engine's time grows with the pixels it scans, so a larger
    // frame gets proportionally more: a 4K frame is decoded, and only a worker that computes
    // forever, stops or dies fails. Where a worker's processor time cannot be read, the same
    // time counts on the wall clock.
    std::chrono::milliseconds call_deadline{2000};
    std::uint64_t call_deadline_pixels = 1920 * 1080;
    // A worker whose processor time stands still this long during a call is stuck: blocked,
    // not computing. Long enough for a worker of low priority on a crowded machine to get a
    // turn.
    std::chrono::milliseconds stall_deadline{10000};
    // Time a new worker may take to load its libraries and say hello.
    std::chrono::milliseconds startup_deadline{10000};
    // A worker that failed is restarted after first_backoff, doubled for every further failure
    // within failure_window, at most max_backoff.
    std::chrono::milliseconds first_backoff{100};
    std::chrono::milliseconds max_backoff{10000};
    // This many failures within failure_window switch the engine off for the rest of the run.
    int failures_to_disable = 5;
    std::chrono::milliseconds failure_window{60000};
    // Limits of each worker: a runaway allocation ends as that engine's failure. A worker
    // decoding 1080p frames peaks below 100 MB of address space.
    std::uint64_t address_space_bytes = std::uint64_t{1} << 30;
    std::uint64_t open_files = 64;
    LibdmtxSchedule libdmtx = LibdmtxSchedule::FollowPreviousFrame;
    // ZBar's call (four full-frame decodes) is the longest of a frame by far, so the frame ends
    // when ZBar ends: the other workers give up this many scheduling priority steps and run in
    // the time ZBar leaves. ZBar itself gives up critical_path_priority_drop, which the window
    // raises so that its live picture and quick looks come before the steps.
    int critical_path_priority_drop = 0;
    int off_critical_path_priority_drop = 5;
    // The libdmtx worker gives up this many when it runs ahead, so its speculative work takes
    // only time the others leave idle.
    int run_ahead_priority_drop = 10;
    // After a call run ahead failed, libdmtx waits its turn again for this long.
    std::chrono::milliseconds run_ahead_pause{30000};
};

// The deadline of one engine call on a frame of `pixels` pixels.
std::chrono::milliseconds call_deadline_for(std::uint64_t pixels, const WorkerPolicy& policy);

// The scheduling priority steps a family's worker gives up.
int priority_drop(EngineFamily family, const WorkerPolicy& policy);

// The back-off before restarting a worker that has failed `recent_failures` times (at least
// once) within the failure window.
std::chrono::milliseconds restart_delay(int recent_failures, const WorkerPolicy& policy);

}  // namespace quorvel
