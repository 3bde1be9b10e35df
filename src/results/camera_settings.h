#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace quorvel {

struct Settings;

// A value of the settings file that could not be used and was left at its default.
struct RefusedValue {
    std::string key;    // "camera_mode", or "camera_controls" with the camera and control
    std::string value;  // as the file holds it (JSON)

    bool operator==(const RefusedValue&) const = default;
};

// The chosen camera ("camera"), its mode ("camera_mode") and the values of its controls per
// camera name ("camera_controls"). Each is written only when set, after the other keys, so a
// file of a user who never chose a camera keeps the older layout. Reading never fails: a value
// that cannot be used keeps its default and is named in `refused`.
void apply_camera_keys(const nlohmann::ordered_json& document, Settings& settings,
                       std::vector<RefusedValue>& refused);
void write_camera_keys(const Settings& settings, nlohmann::ordered_json& document);

}  // namespace quorvel
