#pragma once

#include <chrono>
#include <optional>

namespace quorvel {

// Processor time the calling thread has used: unlike a wall clock, it leaves out the time the
// thread waited while other processes ran.
std::chrono::nanoseconds thread_cpu_time();

// Processor time another process has used, all its threads together; nothing when it cannot
// be read (the process is gone, or the system does not tell).
std::optional<std::chrono::nanoseconds> process_cpu_time(long process_id);

}  // namespace quorvel
