/*
 * Replaces files so that a reader of the path sees either the old content or the whole new one,
 * and answers questions about folders. A write goes through a temporary file that is filled,
 * synced and closed before the rename.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace quorvel {

std::optional<std::string> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view bytes) {
    // In the same folder, since rename cannot cross file systems.
    std::string temp = path.string() + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::string(std::strerror(errno));

    // Takes the error by value because close and unlink may overwrite errno.
    auto fail = [&](int err) -> std::optional<std::string> {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::string(std::strerror(err));
    };
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    // mkstemp creates 0600; a settings file is an ordinary user file.
    if (::fchmod(fd, 0644) != 0) return fail(errno);
    if (::fsync(fd) != 0) return fail(errno);
    // The descriptor must not be closed a second time, so `fail` is not used from here on.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return std::string(std::strerror(err));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return std::string(std::strerror(err));
    }
    return std::nullopt;
}

std::filesystem::path executable_directory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path();
    return exe.parent_path();
}

bool is_writable_directory(const std::filesystem::path& directory) {
    // Creating an entry in a folder takes search permission as well as write permission.
    return ::access(directory.c_str(), W_OK | X_OK) == 0;
}

}  // namespace quorvel
