#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/camera_source.h"
#include "platform/video_devices.h"

namespace quorvel {

// The camera the user chose from the list, remembered by what stays when it is plugged in again
// (its name, and the port it sits in) as well as by the device node it had.
struct ChosenCamera {
    std::string name;
    std::string path;
    std::string bus_info;

    bool empty() const { return name.empty() && path.empty(); }
    bool operator==(const ChosenCamera&) const = default;
};

ChosenCamera chosen_from(const VideoDevice& device);

// The listed device that is `chosen`: the same name in the same port, else the same name at the
// same node, else the only device of that name. A camera remembered without a name is found at
// its node. Nothing when it is not listed: another camera is never taken in its place.
std::optional<VideoDevice> find_camera(const std::vector<VideoDevice>& devices,
                                       const ChosenCamera& chosen);

// The listed device that `source` opens (a camera number or a device node), if any.
std::optional<VideoDevice> device_of_source(const std::vector<VideoDevice>& devices,
                                            const CameraSource& source);

// What a camera offers, for a person to choose from: one entry per size and rate, largest and
// fastest first, in the camera's JPEG format where it has one (the cheapest to capture).
std::vector<VideoMode> offered_modes(std::vector<VideoMode> modes);

// "1280 × 720, 30 fps"
std::string describe_mode(const VideoMode& mode);

}  // namespace quorvel
