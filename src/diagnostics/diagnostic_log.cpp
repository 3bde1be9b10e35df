/*
 * Gates diagnostic lines behind one process-wide switch, off at start, and can send both standard
 * streams to the null device.
 */
#include "diagnostics/diagnostic_log.h"

#include <atomic>
#include <cstdio>
#include <iostream>

#include "platform/process.h"

namespace quorvel {

namespace {
std::atomic<bool> g_enabled{false};
}

void set_diagnostics_enabled(bool enabled) { g_enabled = enabled; }
bool diagnostics_enabled() { return g_enabled; }

void diag(std::string_view line) {
    if (!g_enabled) return;
    std::cout << line << '\n' << std::flush;
}

void diag_error(std::string_view line) {
    if (!g_enabled) return;
    std::cerr << line << '\n' << std::flush;
}

void silence_standard_streams() {
    // Text still buffered must go out before the redirect, or it would end in the null device.
    std::fflush(stdout);
    std::fflush(stderr);
    redirect_standard_streams_to_null();
}

}  // namespace quorvel
