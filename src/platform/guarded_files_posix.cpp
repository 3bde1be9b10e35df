#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/guarded_files.h"
#include "platform/native_handle.h"

namespace quorvel {

namespace {

using namespace std::chrono_literals;

// Another writer holds the lock for one write; a holder that keeps it longer is not one of ours
// or is stuck, and the row is reported as not written rather than the caller waiting for ever.
constexpr auto LOCK_WAIT = 2s;
constexpr auto LOCK_RETRY = 1ms;
constexpr int TEMPORARY_NAME_ATTEMPTS = 16;
constexpr std::size_t READ_CHUNK_BYTES = 16 * 1024;

constexpr int APPEND_FLAGS = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr const char* NOT_REGULAR = "not a regular file";

std::string error_text(int err) { return std::strerror(err); }

std::string open_error_text(int err) {
    // With O_NOFOLLOW, ELOOP means the name itself is a link; ENXIO is a FIFO nobody reads.
    if (err == ELOOP) return "a symbolic link, not followed";
    if (err == ENXIO) return NOT_REGULAR;
    return error_text(err);
}

int descriptor(const UniqueHandle& handle) { return static_cast<int>(handle.get()); }

UniqueHandle open_file(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return UniqueHandle(fd);
}

// Writes `bytes` with one call. Returns the failure's text; a short write is a failure.
std::optional<std::string> write_once(int fd, std::string_view bytes) {
    ssize_t n;
    do n = ::write(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) return error_text(errno);
    if (static_cast<std::size_t>(n) != bytes.size())
        return "only " + std::to_string(n) + " of " + std::to_string(bytes.size()) +
               " bytes written (disk full?)";
    return std::nullopt;
}

std::optional<std::string> lock_exclusively(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return error_text(errno);
        if (std::chrono::steady_clock::now() >= deadline) return "locked by another program";
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    return std::nullopt;
}

// Appends to an open log under its lock; cuts a failed write back off.
std::optional<std::string> append_locked(int fd, const LogRecord& record) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return error_text(errno);
    if (!S_ISREG(st.st_mode)) return std::string(NOT_REGULAR);
    if (auto error = lock_exclusively(fd)) return error;
    if (::fstat(fd, &st) != 0) return error_text(errno);  // its length now that nobody else writes

    std::string bytes;
    if (st.st_size == 0) bytes = record.empty_file_head;
    bytes += record.row;
    auto error = write_once(fd, bytes);
    if (error && ::ftruncate(fd, st.st_size) != 0)
        *error += "; the partial row could not be removed: " + error_text(errno);
    return error;
}

enum class Creation { Done, AlreadyThere, Failed };

std::filesystem::path temporary_name_beside(const std::filesystem::path& file) {
    static std::atomic<unsigned> counter{0};
    return file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) +
                                 "-" + std::to_string(++counter) + ".new");
}

// Filesystems without hard links: create in place and hold the lock while the head goes in.
// Another writer can see the file empty in between, so this is the second choice.
Creation create_in_place(const std::filesystem::path& file, std::string_view bytes,
                         std::string& error) {
    UniqueHandle out = open_file(file, APPEND_FLAGS | O_CREAT | O_EXCL, 0666);
    if (!out) {
        if (errno == EEXIST) return Creation::AlreadyThere;
        error = open_error_text(errno);
        return Creation::Failed;
    }
    auto failure = lock_exclusively(descriptor(out));
    if (!failure) failure = write_once(descriptor(out), bytes);
    if (!failure) return Creation::Done;
    ::unlink(file.c_str());
    error = *failure;
    return Creation::Failed;
}

// Makes the file appear with its head and first row already in it: written beside it under a
// temporary name, then linked to its own name, which fails if someone else was quicker.
Creation create_with_first_row(const std::filesystem::path& file, const LogRecord& record,
                               std::string& error) {
    std::string bytes(record.new_file_head);
    bytes += record.row;

    std::filesystem::path temporary;
    UniqueHandle out;
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && !out; ++attempt) {
        temporary = temporary_name_beside(file);
        out = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (!out && errno != EEXIST) break;
    }
    if (!out) {
        error = error_text(errno);
        return Creation::Failed;
    }
    if (auto failure = write_once(descriptor(out), bytes)) {
        ::unlink(temporary.c_str());
        error = *failure;
        return Creation::Failed;
    }
    const int linked = ::link(temporary.c_str(), file.c_str());
    const int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return Creation::Done;
    if (link_error == EEXIST) return Creation::AlreadyThere;
    if (link_error == EPERM || link_error == EOPNOTSUPP || link_error == ENOSYS)
        return create_in_place(file, bytes, error);
    error = error_text(link_error);
    return Creation::Failed;
}

}  // namespace

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes, std::string& bytes) {
    UniqueHandle in = open_file(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!in) return error_text(errno);
    struct stat st {};
    if (::fstat(descriptor(in), &st) != 0) return error_text(errno);
    if (!S_ISREG(st.st_mode)) return std::string(NOT_REGULAR);
    const std::string too_large = "larger than " + std::to_string(max_bytes) + " bytes";
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large;

    // Read to the end rather than trust the length: the file may grow in the meantime.
    bytes.clear();
    std::array<char, READ_CHUNK_BYTES> chunk;
    for (;;) {
        const ssize_t n = ::read(descriptor(in), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return error_text(errno);
        if (n == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(n));
        if (bytes.size() > max_bytes) return too_large;
    }
    return std::nullopt;
}

std::optional<std::string> append_log_record(const std::filesystem::path& file,
                                             const LogRecord& record) {
    // Twice at most: a file that appears between the two opens is then appended to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueHandle log = open_file(file, APPEND_FLAGS);
        if (log) return append_locked(descriptor(log), record);
        if (errno != ENOENT) return open_error_text(errno);

        std::string error;
        switch (create_with_first_row(file, record, error)) {
            case Creation::Done:
                return std::nullopt;
            case Creation::Failed:
                return error;
            case Creation::AlreadyThere:
                break;
        }
    }
    return "the file keeps appearing and disappearing";
}

}  // namespace quorvel
