#pragma once

#include <cstddef>
#include <optional>

#include "platform/native_handle.h"

namespace quorvel {

// A block of memory that several processes map. The owner creates and grows it and hands
// handle() to its children; a child maps it read-only. It never shrinks, so a view mapped by a
// child stays valid while the owner grows the block.
class SharedMemory {
  public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // An empty, writable block owned by this process (close-on-exec).
    static std::optional<SharedMemory> create();
    // A read-only view of a block another process created.
    static SharedMemory adopt_read_only(UniqueHandle handle);

    // Owner: grows the block to at least `size` bytes, keeping its content. View: maps at least
    // `size` bytes, failing when the block is smaller. data() may move either way.
    bool reserve(std::size_t size);

    bool valid() const { return static_cast<bool>(handle_); }
    NativeHandle handle() const { return handle_.get(); }
    std::byte* data() { return static_cast<std::byte*>(address_); }
    const std::byte* data() const { return static_cast<const std::byte*>(address_); }
    std::size_t size() const { return mapped_; }

  private:
    void unmap();

    UniqueHandle handle_;
    bool writable_ = false;
    void* address_ = nullptr;
    std::size_t mapped_ = 0;
};

}  // namespace quorvel
