#pragma once

#include <string_view>

namespace quorvel {

// The one place diagnostics are written. Off unless the build enables DEBUG_MODE;
// each line starts with a bracketed tag naming its area, e.g. "[初期化] ...".
void set_diagnostics_enabled(bool enabled);
bool diagnostics_enabled();

// One line on standard output.
void diag(std::string_view line);
// Failure traces go to standard error.
void diag_error(std::string_view line);

// Sends standard output and standard error, including descriptors 1 and 2 that libraries
// write to directly, to the null device. Failures part-way are ignored.
void silence_standard_streams();

}  // namespace quorvel
