/*
 * Turns the policy's settings into the numbers for one case: a call's deadline, a worker's
 * priority drop and a restart delay.
 */
#include "workers/worker_policy.h"

#include <algorithm>

namespace quorvel {

std::chrono::milliseconds call_deadline_for(std::uint64_t pixels, const WorkerPolicy& policy) {
    if (pixels <= policy.call_deadline_pixels || policy.call_deadline_pixels == 0)
        return policy.call_deadline;
    // Four times the pixels get four times the time: 3840 x 2160 against the default 1920 x 1080
    // turns 2000 ms into 8000 ms.
    const double scale =
        static_cast<double>(pixels) / static_cast<double>(policy.call_deadline_pixels);
    const double ms = static_cast<double>(policy.call_deadline.count()) * scale;
    const double cap = static_cast<double>(std::chrono::milliseconds::max().count());
    return std::chrono::milliseconds(
        static_cast<std::chrono::milliseconds::rep>(std::min(ms, cap)));
}

int priority_drop(EngineFamily family, const WorkerPolicy& policy) {
    if (family == EngineFamily::ZBar) return policy.critical_path_priority_drop;
    // FollowPreviousFrame counts as running ahead too, even for frames where the call waits.
    if (family == EngineFamily::Libdmtx && policy.libdmtx != LibdmtxSchedule::Wait)
        return policy.run_ahead_priority_drop;
    return policy.off_critical_path_priority_drop;
}

std::chrono::milliseconds restart_delay(int recent_failures, const WorkerPolicy& policy) {
    std::chrono::milliseconds delay = policy.first_backoff;
    // Stops doubling once the cap is reached, so many failures cannot overflow the delay: by
    // default the eighth would give 12800 ms and is cut to 10000.
    for (int i = 1; i < recent_failures && delay < policy.max_backoff; ++i) delay *= 2;
    return std::min(delay, policy.max_backoff);
}

}  // namespace quorvel
