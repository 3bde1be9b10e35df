#pragma once

#include <chrono>

namespace quorvel {

// Processor time the calling thread has used: unlike a wall clock, it leaves out the time the
// thread waited while other processes ran.
std::chrono::nanoseconds thread_cpu_time();

}  // namespace quorvel
