// quorvel-worker: runs the engine halves of one engine family for the main program, so that an
// engine that aborts, crashes or hangs takes only this process with it.
//
//   quorvel-worker <family> <channel handle> <shared memory handle>

#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnostics/diagnostic_log.h"
#include "platform/channel.h"
#include "platform/shared_memory.h"
#include "workers/worker_service.h"

namespace {

constexpr int EXIT_USAGE = 64;

bool parse_handle(const char* text, quorvel::NativeHandle& out) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used != std::string_view(text).size() || value < 0) return false;
        out = static_cast<quorvel::NativeHandle>(value);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    // Engine libraries print to standard output and error; nobody reads a worker's.
    silence_standard_streams();
    if (argc != 4) return EXIT_USAGE;
    const auto family = family_from_argument(argv[1]);
    NativeHandle channel = NO_HANDLE, memory = NO_HANDLE;
    if (!family || !parse_handle(argv[2], channel) || !parse_handle(argv[3], memory))
        return EXIT_USAGE;
    const char* faults = std::getenv(WORKER_FAULTS_VARIABLE);
    const bool faults_allowed = faults != nullptr && std::string_view(faults) == "1";
    return serve_engine_family(*family, Channel(UniqueHandle(channel)),
                               SharedMemory::adopt_read_only(UniqueHandle(memory)), faults_allowed);
}
