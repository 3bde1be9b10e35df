/*
 * Backs the block with a kernel object that keeps no name and maps it shared, so what the owner
 * writes shows in the views. Creating or adopting only stores the descriptor; reserve() does the
 * sizing and mapping, so data() is null until it succeeds. Address and length are set and cleared
 * together, which lets unmap() run on an empty object.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "platform/shared_memory.h"

namespace quorvel {

namespace {

int fd_of(NativeHandle h) { return static_cast<int>(h); }

int create_anonymous_file() {
#ifdef __linux__
    return ::memfd_create("quorvel-frame", MFD_CLOEXEC);
#else
    // Elsewhere a named object, unlinked at once so nothing outlives this process.
    std::random_device rd;
    const std::string name = "/quorvel-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::shm_unlink(name.c_str());
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return fd;
#endif
}

}  // namespace

SharedMemory::~SharedMemory() { unmap(); }

// The source is left without an address, so its destructor cannot unmap the pages that now belong
// here.
SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : handle_(std::move(other.handle_)),
      writable_(other.writable_),
      address_(std::exchange(other.address_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    // A self-move would otherwise unmap the block and lose it.
    if (this != &other) {
        unmap();
        handle_ = std::move(other.handle_);
        writable_ = other.writable_;
        address_ = std::exchange(other.address_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

std::optional<SharedMemory> SharedMemory::create() {
    int fd = create_anonymous_file();
    if (fd < 0) return std::nullopt;
    SharedMemory memory;
    memory.handle_.reset(fd);
    memory.writable_ = true;
    return memory;
}

SharedMemory SharedMemory::adopt_read_only(UniqueHandle handle) {
    SharedMemory memory;
    memory.handle_ = std::move(handle);
    memory.writable_ = false;
    return memory;
}

bool SharedMemory::reserve(std::size_t size) {
    if (!valid()) return false;
    // Only growth remaps: with 4096 bytes mapped, a request for 1000 returns here and data() stays
    // put.
    if (size <= mapped_) return true;
    const int fd = fd_of(handle_.get());
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    const std::size_t file_size = static_cast<std::size_t>(st.st_size);
    if (file_size < size) {
        // A view must never touch pages beyond the end of the block: that is a bus error.
        if (!writable_) return false;
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    }
    // Pointers from data() end here. If mmap then fails, the descriptor stays but size() is 0, so
    // a later call can try again.
    unmap();
    const int protection = writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
    void* address = ::mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return false;
    address_ = address;
    mapped_ = size;
    return true;
}

void SharedMemory::unmap() {
    if (address_) ::munmap(address_, mapped_);
    address_ = nullptr;
    mapped_ = 0;
}

}  // namespace quorvel
