#include <fcntl.h>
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

}  // namespace quorvel
