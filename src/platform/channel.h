#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/native_handle.h"

namespace quorvel {

enum class IoResult { Ok, WouldBlock, Closed, Failed };

// One end of a two-way byte stream between two processes. Both ends are created close-on-exec;
// a child gets its end only by being handed it explicitly when it is spawned.
class Channel {
  public:
    Channel() = default;
    explicit Channel(UniqueHandle handle) : handle_(std::move(handle)) {}

    static std::optional<std::pair<Channel, Channel>> create_pair();

    bool valid() const { return static_cast<bool>(handle_); }
    NativeHandle handle() const { return handle_.get(); }
    void close() { handle_.reset(); }

    // Sends every byte or none that matters: WouldBlock when the peer stopped reading and its
    // buffer is full. Never raises a signal when the peer is gone (Closed instead).
    IoResult send_now(std::string_view bytes);
    // Blocks until every byte is sent.
    IoResult send_all(std::string_view bytes);
    // Appends what has arrived, without blocking, at most `max_bytes`.
    IoResult receive_available(std::string& into, std::size_t max_bytes);
    // Blocks until exactly `size` bytes have arrived.
    IoResult receive_exact(char* data, std::size_t size);

  private:
    UniqueHandle handle_;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// Waits until one of `channels` has data or was closed by its peer, or until `deadline`.
// Returns one flag per channel.
std::vector<bool> wait_readable(const std::vector<const Channel*>& channels, SteadyTime deadline);

}  // namespace quorvel
