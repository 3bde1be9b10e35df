/*
 * Finds a remembered or configured camera in the current device list, and prepares camera modes
 * for display. Both lookups go through one linear search that hands back a copy of the first
 * match, so a result stays usable after the list is gone. The mode list is sorted before
 * duplicates are removed, because only neighbours are compared.
 */
#include "capture/camera_choice.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quorvel {

namespace {

constexpr std::string_view JPEG_FORMAT = "MJPG";

std::optional<VideoDevice> first_where(const std::vector<VideoDevice>& devices, auto&& matches) {
    const auto it = std::find_if(devices.begin(), devices.end(), matches);
    if (it == devices.end()) return std::nullopt;
    return *it;
}

}  // namespace

ChosenCamera chosen_from(const VideoDevice& device) {
    return {device.name, device.path, device.bus_info};
}

std::optional<VideoDevice> find_camera(const std::vector<VideoDevice>& devices,
                                       const ChosenCamera& chosen) {
    if (chosen.name.empty())
        return first_where(devices, [&](const VideoDevice& d) { return d.path == chosen.path; });
    // An empty bus_info is skipped: two devices that both lack one would otherwise count as
    // sitting in the same port.
    if (!chosen.bus_info.empty())
        if (auto same_port = first_where(devices, [&](const VideoDevice& d) {
                return d.name == chosen.name && d.bus_info == chosen.bus_info;
            }))
            return same_port;
    if (auto same_node = first_where(devices, [&](const VideoDevice& d) {
            return d.name == chosen.name && d.path == chosen.path;
        }))
        return same_node;
    const auto named = std::count_if(devices.begin(), devices.end(),
                                     [&](const VideoDevice& d) { return d.name == chosen.name; });
    // With two cameras of the same name and neither port nor node matching, nothing tells them
    // apart, so the answer is nothing.
    if (named != 1) return std::nullopt;
    return first_where(devices, [&](const VideoDevice& d) { return d.name == chosen.name; });
}

std::optional<VideoDevice> device_of_source(const std::vector<VideoDevice>& devices,
                                            const CameraSource& source) {
    switch (source.kind) {
        case CameraSource::Kind::Number:
            return first_where(devices,
                               [&](const VideoDevice& d) { return d.index == source.number; });
        case CameraSource::Kind::Device:
            return first_where(devices,
                               [&](const VideoDevice& d) { return d.path == source.location; });
        case CameraSource::Kind::File:
        case CameraSource::Kind::Stream:
            break;
    }
    return std::nullopt;
}

std::vector<VideoMode> offered_modes(std::vector<VideoMode> modes) {
    // Area decides first, then width, rate and JPEG, all descending, with true before false. For
    // 1280 × 720 at 30 in two formats the keys differ only in the last field, so the MJPG entry
    // leads. Equal area and width also mean equal height, which keeps duplicates adjacent.
    const auto key = [](const VideoMode& m) {
        return std::tuple(m.width * m.height, m.width, m.fps, m.pixel_format == JPEG_FORMAT);
    };
    std::sort(modes.begin(), modes.end(),
              [&](const VideoMode& a, const VideoMode& b) { return key(a) > key(b); });
    // Sorted so that the JPEG entry of a size and rate comes first and is the one kept.
    const auto same_picture = [](const VideoMode& a, const VideoMode& b) {
        return a.width == b.width && a.height == b.height && a.fps == b.fps;
    };
    modes.erase(std::unique(modes.begin(), modes.end(), same_picture), modes.end());
    std::erase_if(modes, [](const VideoMode& m) { return m.width <= 0 || m.height <= 0; });
    return modes;
}

std::string describe_mode(const VideoMode& mode) {
    std::string text = std::to_string(mode.width) + " × " + std::to_string(mode.height);
    if (mode.fps > 0) {
        const double rounded = std::round(mode.fps * 100) / 100;
        // std::to_string writes six decimals: 29.97003 is rounded to 29.97, written as "29.970000"
        // and cut to "29.97", while 30 becomes "30." and then loses its point.
        std::string fps = std::to_string(rounded);
        fps.erase(fps.find_last_not_of('0') + 1);
        if (fps.back() == '.') fps.pop_back();
        text += ", " + fps + " fps";
    }
    return text;
}

}  // namespace quorvel
