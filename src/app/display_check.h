#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quorvel {

// Reads one environment variable; empty when it is unset.
using EnvironmentLookup = std::function<std::string(const char* name)>;
std::string process_environment(const char* name);

// Why the window could not be shown, or nothing when a display is there. Asked before the GUI
// toolkit starts: without a display it ends the process with nothing but "Aborted", and the
// shipped build has silenced standard error by then.
std::optional<std::string> missing_display(
    const EnvironmentLookup& environment = process_environment);

}  // namespace quorvel
