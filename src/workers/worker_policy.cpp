#include "workers/worker_policy.h"

#include <algorithm>

namespace quorvel {

int priority_drop(EngineFamily family, const WorkerPolicy& policy) {
    if (family == EngineFamily::ZBar) return 0;
    if (family == EngineFamily::Libdmtx && policy.libdmtx != LibdmtxSchedule::Wait)
        return policy.run_ahead_priority_drop;
    return policy.off_critical_path_priority_drop;
}

std::chrono::milliseconds restart_delay(int recent_failures, const WorkerPolicy& policy) {
    std::chrono::milliseconds delay = policy.first_backoff;
    for (int i = 1; i < recent_failures && delay < policy.max_backoff; ++i) delay *= 2;
    return std::min(delay, policy.max_backoff);
}

}  // namespace quorvel
