#pragma once

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "model/length_limits.h"

namespace quorvel {

struct RefusedValue;

// The length limits, saved as one object "length_limits" after every other key and only when
// they differ from the defaults:
//   "length_limits": {"code39": {"min": 3, "max": 48}, "codabar": {"min": 3, "max": 48},
//                     "itf": [14]}
// Reading never fails: a member that cannot be used keeps its default and is named in `refused`.
void apply_length_limits(const nlohmann::ordered_json& document, LengthLimits& limits,
                         std::vector<RefusedValue>& refused);
void write_length_limits(const LengthLimits& limits, nlohmann::ordered_json& document);

}  // namespace quorvel
