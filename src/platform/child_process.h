#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/native_handle.h"

namespace quorvel {

// Limits applied to a child before its program starts; 0 leaves a limit as inherited.
struct ChildLimits {
    std::uint64_t address_space_bytes = 0;
    std::uint64_t open_files = 0;
    int lower_priority_by = 0;  // scheduling priority steps below the parent's
    bool core_dumps = true;     // false: a crash leaves no core file behind
};

struct ChildCommand {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // after the program name
    // Handed to the child in this order; the child finds handle i as passed_handle(i).
    std::vector<NativeHandle> handles;
    ChildLimits limits;
    bool silence_output = true;  // standard input, output and error on the null device
};

// The value under which a child finds the i-th handle of its ChildCommand.
NativeHandle passed_handle(std::size_t index);

// A child process started by this one. Nothing else of the parent's is open in the child, and
// the child ends when the parent does.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { stop(); }
    ChildProcess(ChildProcess&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `command.program`; on failure returns nothing and sets `error`.
    static std::optional<ChildProcess> spawn(const ChildCommand& command, std::string& error);

    bool running() const { return id_ != 0; }
    long id() const { return id_; }

    // Ends the child at once (whatever it is doing) and collects it. Returns how it ended,
    // e.g. "signal 6 (Aborted)" or "exit status 0"; empty when there was no child.
    std::string stop();

  private:
    long id_ = 0;
};

}  // namespace quorvel
