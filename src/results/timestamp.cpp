#include "results/timestamp.h"

#include <ctime>

namespace quorvel {

std::string format_local_time(TimePoint now, const char* format) {
    // Floor to whole seconds, also for times before the epoch.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch());
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

}  // namespace quorvel
