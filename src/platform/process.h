#pragma once

// Operating-system specific pieces live behind this header only.

#include <atomic>
#include <cstdio>

namespace quorvel {

// Points the C streams and descriptors 1 and 2 at the null device. Ignores failures.
void redirect_standard_streams_to_null();

// Keeps the process's standard output for the caller alone: returns a stream on it and points
// descriptor 1 at the null device, so what libraries print there is dropped. Returns stdout
// itself (and changes nothing) when it cannot.
std::FILE* take_standard_output();
// The same for standard error: what libraries print there is dropped.
std::FILE* take_standard_error();

// Sets `flag` on an interrupt (Ctrl-C) or termination request instead of ending the process at
// once. A second request, or the first one left unanswered for a few seconds, ends it.
void set_flag_on_interrupt(std::atomic<bool>& flag);

// Whether standard error is a terminal.
bool standard_error_is_terminal();

}  // namespace quorvel
