#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/process.h"

namespace quorvel {

void redirect_standard_streams_to_null() {
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    if (fd > STDERR_FILENO) ::close(fd);
}

std::FILE* take_standard_output() {
    std::fflush(stdout);
    int own = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return stdout;
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, STDOUT_FILENO) < 0) {
        if (null_fd >= 0) ::close(null_fd);
        ::close(own);
        return stdout;
    }
    ::close(null_fd);
    std::FILE* stream = ::fdopen(own, "w");
    return stream ? stream : stdout;
}

namespace {
std::atomic<bool>* g_interrupt_flag = nullptr;
extern "C" void raise_interrupt_flag(int) {
    if (g_interrupt_flag) *g_interrupt_flag = true;
}
}  // namespace

void set_flag_on_interrupt(std::atomic<bool>& flag) {
    g_interrupt_flag = &flag;
    struct sigaction action {};
    action.sa_handler = raise_interrupt_flag;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quorvel
