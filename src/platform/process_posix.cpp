#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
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

namespace {

std::FILE* take_descriptor(int fd, std::FILE* stream) {
    std::fflush(stream);
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return stream;
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, fd) < 0) {
        if (null_fd >= 0) ::close(null_fd);
        ::close(own);
        return stream;
    }
    ::close(null_fd);
    std::FILE* taken = ::fdopen(own, "w");
    return taken ? taken : stream;
}

}  // namespace

std::FILE* take_standard_output() { return take_descriptor(STDOUT_FILENO, stdout); }

std::FILE* take_standard_error() { return take_descriptor(STDERR_FILENO, stderr); }

namespace {

// Time a caller has to notice the flag and end on its own before the request ends the process.
constexpr unsigned GRACE_SECONDS = 5;

std::atomic<bool>* g_interrupt_flag = nullptr;
volatile std::sig_atomic_t g_requested_signal = 0;

void restore_default_action(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

extern "C" void end_by_requested_signal(int) {
    restore_default_action(g_requested_signal);
    ::raise(g_requested_signal);
}

// A caller blocked in a call that does not return (a FIFO, a hung device) would otherwise never
// see the flag: a second request ends the process at once, and the first one after the grace time.
extern "C" void raise_interrupt_flag(int signal) {
    if (g_interrupt_flag) *g_interrupt_flag = true;
    g_requested_signal = signal;
    restore_default_action(signal);
    ::alarm(GRACE_SECONDS);
}

}  // namespace

void set_flag_on_interrupt(std::atomic<bool>& flag) {
    g_interrupt_flag = &flag;
    struct sigaction action {};
    action.sa_handler = end_by_requested_signal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = raise_interrupt_flag;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quorvel
