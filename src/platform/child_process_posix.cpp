#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/child_process.h"

extern char** environ;

namespace quorvel {

namespace {

// The child finds its handles from descriptor 3 on, after standard input, output and error.
constexpr int FIRST_PASSED_FD = 3;
// Upper bound for marking descriptors close-on-exec one by one where close_range is missing.
constexpr int FALLBACK_FD_SCAN_LIMIT = 65536;

constexpr int EXIT_NOT_STARTED = 127;

[[noreturn]] void report_and_exit(int error_fd) {
    int err = errno;
    (void)!::write(error_fd, &err, sizeof err);
    ::_exit(EXIT_NOT_STARTED);
}

// Everything between vfork and exec must be async-signal-safe and must not change memory the
// parent uses: the child runs in the parent's address space. Only system calls from here on.
[[noreturn]] void become_child(const ChildCommand& command, char* const* argv, int devnull,
                               int error_fd, int spare_fd_base, long parent) {
    const auto fail = [&error_fd]() { report_and_exit(error_fd); };

    // Move every handle out of the way first, so placing them at 3, 4, ... never overwrites
    // one still to be placed.
    error_fd = ::fcntl(error_fd, F_DUPFD_CLOEXEC, spare_fd_base);
    if (error_fd < 0) ::_exit(EXIT_NOT_STARTED);
    const int count = static_cast<int>(command.handles.size());
    constexpr int MAX_PASSED = 16;
    if (count > MAX_PASSED) ::_exit(EXIT_NOT_STARTED);
    int moved[MAX_PASSED];
    for (int i = 0; i < count; ++i)
        if ((moved[i] =
                 ::fcntl(static_cast<int>(command.handles[i]), F_DUPFD_CLOEXEC, spare_fd_base)) < 0)
            fail();
    for (int i = 0; i < count; ++i)
        if (::dup2(moved[i], FIRST_PASSED_FD + i) < 0) fail();
    if (command.silence_output) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            if (::dup2(devnull, fd) < 0) fail();
    }
    // Descriptors the parent's libraries opened without close-on-exec must not reach the child.
    if (::close_range(FIRST_PASSED_FD + count, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = FIRST_PASSED_FD + count; fd < FALLBACK_FD_SCAN_LIMIT; ++fd)
            if (fd != error_fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);

    struct rlimit limit {};
    if (command.limits.address_space_bytes != 0) {
        limit.rlim_cur = limit.rlim_max = command.limits.address_space_bytes;
        if (::setrlimit(RLIMIT_AS, &limit) != 0) fail();
    }
    if (command.limits.open_files != 0) {
        limit.rlim_cur = limit.rlim_max = command.limits.open_files;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) fail();
    }
    if (!command.limits.core_dumps) {
        limit.rlim_cur = limit.rlim_max = 0;
        if (::setrlimit(RLIMIT_CORE, &limit) != 0) fail();
    }
    if (command.limits.lower_priority_by != 0) {
        errno = 0;
        ::nice(command.limits.lower_priority_by);
    }

#ifdef __linux__
    // A child left behind by a parent that was killed would serve nobody.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(EXIT_NOT_STARTED);
#else
    (void)parent;
#endif
    // The parent's handlers live in memory the child shares until exec: none may run here.
    // Signals stay blocked until every handler is back to the default.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (::sigaction(sig, nullptr, &current) != 0) continue;
        if (current.sa_handler != SIG_DFL || sig == SIGPIPE) ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    ::execve(argv[0], argv, environ);
    report_and_exit(error_fd);
}

// vfork: copying the page tables of a large program for a child that execs at once costs
// tens of milliseconds on the frame loop's thread; sharing them until exec costs nothing.
// Kept apart so no local of the caller lives across the vfork.
[[gnu::noinline]] pid_t start_child(const ChildCommand& command, char* const* argv, int devnull,
                                    int error_fd, int spare_fd_base, int& vfork_errno) {
    const long parent = ::getpid();
    sigset_t all, previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) become_child(command, argv, devnull, error_fd, spare_fd_base, parent);
    vfork_errno = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return pid;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::strsignal(sig);
        return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    return "status " + std::to_string(status);
}

}  // namespace

NativeHandle passed_handle(std::size_t index) {
    return static_cast<NativeHandle>(FIRST_PASSED_FD + static_cast<int>(index));
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        stop();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

std::optional<ChildProcess> ChildProcess::spawn(const ChildCommand& command, std::string& error) {
    // Prepared before the fork: the child may not allocate.
    std::vector<std::string> words;
    words.push_back(command.program.string());
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    UniqueHandle devnull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devnull) {
        error = std::string("/dev/null: ") + std::strerror(errno);
        return std::nullopt;
    }
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    UniqueHandle report_read(report[0]), report_write(report[1]);

    int spare_fd_base = std::max({report[0], report[1], static_cast<int>(devnull.get())});
    for (NativeHandle h : command.handles)
        spare_fd_base = std::max(spare_fd_base, static_cast<int>(h));
    spare_fd_base =
        std::max(spare_fd_base + 1, FIRST_PASSED_FD + static_cast<int>(command.handles.size()));

    int vfork_errno = 0;
    const pid_t pid = start_child(command, argv.data(), static_cast<int>(devnull.get()),
                                  static_cast<int>(report_write.get()), spare_fd_base, vfork_errno);
    if (pid < 0) {
        error = std::string("vfork: ") + std::strerror(vfork_errno);
        return std::nullopt;
    }

    report_write.reset();
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(static_cast<int>(report_read.get()), &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    ChildProcess child;
    child.id_ = pid;
    if (n > 0) {
        child.stop();
        error = command.program.string() + ": " + std::strerror(child_errno);
        return std::nullopt;
    }
    return child;
}

std::string ChildProcess::stop() {
    if (id_ == 0) return {};
    const pid_t pid = static_cast<pid_t>(std::exchange(id_, 0));
    ::kill(pid, SIGKILL);
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return "not collected";
    return describe_status(status);
}

}  // namespace quorvel
