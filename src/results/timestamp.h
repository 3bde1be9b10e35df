#pragma once

#include <string>

#include "model/clock.h"

namespace quorvel {

// `now` in local time with a strftime format; the fraction of the second is dropped.
std::string format_local_time(TimePoint now, const char* format);

// The timestamp text shown in the results box, the history table and the CSV log.
inline std::string timestamp_text(TimePoint now) { return format_local_time(now, "%Y-%m-%d %H:%M:%S"); }

}  // namespace quorvel
