#pragma once

#include <cstdint>

namespace quorvel {

// A descriptor or handle of the operating system as a plain integer, so it can cross interfaces
// and command lines without naming a system type.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle NO_HANDLE = -1;

void close_native_handle(NativeHandle handle);

// Owns one native handle and closes it when dropped.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(NativeHandle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    NativeHandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != NO_HANDLE; }
    NativeHandle release() {
        NativeHandle h = handle_;
        handle_ = NO_HANDLE;
        return h;
    }
    void reset(NativeHandle handle = NO_HANDLE) {
        if (handle_ != NO_HANDLE) close_native_handle(handle_);
        handle_ = handle;
    }

  private:
    NativeHandle handle_ = NO_HANDLE;
};

}  // namespace quorvel
