/*
 * Carries bytes between two processes over a connected pair of Unix stream sockets. The send and
 * receive loops continue after partial transfers, retry calls interrupted by a signal and turn
 * errno into an IoResult, with a vanished peer reported as Closed. The stream keeps no message
 * boundaries, so a reader must know from the data itself where a message ends. wait_readable tells
 * which ends are worth a receive call, whose result then separates data from a closed peer.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/channel.h"

namespace quorvel {

namespace {

int fd_of(NativeHandle h) { return static_cast<int>(h); }

constexpr std::size_t RECEIVE_CHUNK = 64 * 1024;

}  // namespace

std::optional<std::pair<Channel, Channel>> Channel::create_pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
    return std::make_pair(Channel(UniqueHandle(fds[0])), Channel(UniqueHandle(fds[1])));
}

IoResult Channel::send_now(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd_of(handle()), bytes.data() + done, bytes.size() - done,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Part of the bytes may already be sent, and the count is not returned: sending the
            // same bytes again would repeat that part in the stream.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::WouldBlock;
            if (errno == EPIPE || errno == ECONNRESET) return IoResult::Closed;
            return IoResult::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    return IoResult::Ok;
}

IoResult Channel::send_all(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Without MSG_DONTWAIT a full buffer blocks here until the peer reads.
        ssize_t n = ::send(fd_of(handle()), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE || errno == ECONNRESET) return IoResult::Closed;
            return IoResult::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    return IoResult::Ok;
}

IoResult Channel::receive_available(std::string& into, std::size_t max_bytes) {
    std::size_t received = 0;
    while (received < max_bytes) {
        // With max_bytes 100000 and a full first read, this asks for 65536 bytes, then 34464.
        const std::size_t want = std::min(RECEIVE_CHUNK, max_bytes - received);
        const std::size_t old_size = into.size();
        into.resize(old_size + want);
        ssize_t n = ::recv(fd_of(handle()), into.data() + old_size, want, MSG_DONTWAIT);
        into.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
        if (n > 0) {
            received += static_cast<std::size_t>(n);
            continue;
        }
        // Bytes from earlier rounds are already in `into`, so they count even when the result is
        // Closed.
        if (n == 0) return IoResult::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoResult::Ok;
        if (errno == ECONNRESET) return IoResult::Closed;
        return IoResult::Failed;
    }
    return IoResult::Ok;
}

IoResult Channel::receive_exact(char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd_of(handle()), data + done, size - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // The peer may close midway, with the first `done` bytes of `data` already filled.
        if (n == 0) return IoResult::Closed;
        if (errno == EINTR) continue;
        if (errno == ECONNRESET) return IoResult::Closed;
        return IoResult::Failed;
    }
    return IoResult::Ok;
}

std::vector<bool> wait_readable(const std::vector<const Channel*>& channels, SteadyTime deadline) {
    std::vector<pollfd> fds;
    fds.reserve(channels.size());
    for (const Channel* c : channels) fds.push_back(pollfd{fd_of(c->handle()), POLLIN, 0});
    for (;;) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of returning before the deadline; worked
        // out anew after each interruption.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int timeout = static_cast<int>(std::max<long long>(0, left.count()));
        const int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno == EINTR) continue;
        std::vector<bool> readable(channels.size(), false);
        // A timeout and a failed poll both leave every flag false.
        if (n > 0)
            for (std::size_t i = 0; i < fds.size(); ++i)
                readable[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        return readable;
    }
}

}  // namespace quorvel
