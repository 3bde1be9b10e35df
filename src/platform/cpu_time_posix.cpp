/*
 * Reads the processor-time clocks of the calling thread and of another process, and converts their
 * timespec values to nanoseconds.
 */
#include <sys/types.h>
#include <time.h>

#include "platform/cpu_time.h"

namespace quorvel {

namespace {

std::chrono::nanoseconds duration_of(const timespec& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

}  // namespace

std::chrono::nanoseconds thread_cpu_time() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return duration_of(t);
}

std::optional<std::chrono::nanoseconds> process_cpu_time(long process_id) {
    clockid_t clock{};
    timespec t{};
    // Process id 0 would mean the calling process to clock_getcpuclockid, so it is refused along
    // with negative ids.
    if (process_id <= 0 || ::clock_getcpuclockid(static_cast<pid_t>(process_id), &clock) != 0 ||
        ::clock_gettime(clock, &t) != 0)
        return std::nullopt;
    return duration_of(t);
}

}  // namespace quorvel
