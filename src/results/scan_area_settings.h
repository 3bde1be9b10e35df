#pragma once

#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace quorvel {

struct RefusedValue;
struct Settings;

// The scan area, "scan_area": {"left", "top", "width", "height"} as shares of the unmirrored
// camera frame, written after every other key and only while an area is set. Reading never
// fails: an object that is not four usable shares is refused as a whole (named in `refused`
// with the reason) and the whole frame is read.
void apply_scan_area_keys(const nlohmann::ordered_json& document, Settings& settings,
                          std::vector<RefusedValue>& refused);
void write_scan_area_keys(const Settings& settings, nlohmann::ordered_json& document);

}  // namespace quorvel
