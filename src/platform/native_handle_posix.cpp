#include <unistd.h>

#include "platform/native_handle.h"

namespace quorvel {

void close_native_handle(NativeHandle handle) {
    // Linux releases the descriptor even when close reports EINTR: never retry.
    ::close(static_cast<int>(handle));
}

}  // namespace quorvel
