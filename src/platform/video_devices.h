#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// A camera the system lists.
struct VideoDevice {
    std::string name;      // as its driver names it
    std::string path;      // the device node that opens it ("/dev/video2")
    std::string bus_info;  // where it is plugged in; stays when its device number changes
    int index = -1;        // the camera number that opens it; -1 when none does

    bool operator==(const VideoDevice&) const = default;
};

// A picture size and rate a camera offers.
struct VideoMode {
    int width = 0;
    int height = 0;
    double fps = 0;            // 0: the camera states none
    std::string pixel_format;  // four characters ("MJPG", "YUYV"); empty: the camera's choice

    bool operator==(const VideoMode&) const = default;
};

// The camera controls the window offers, in the order they are applied: an automatic switch
// before the value it would otherwise override.
enum class CameraControlId { AutoFocus, Focus, AutoExposure, Exposure, Brightness, Zoom };

struct CameraControl {
    enum class Kind { Integer, Boolean, Menu };

    CameraControlId id = CameraControlId::Brightness;
    Kind kind = Kind::Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int default_value = 0;
    int value = 0;                                  // as the camera holds it now
    bool active = true;                             // false while an automatic switch overrides it
    std::vector<std::pair<int, std::string>> menu;  // Kind::Menu: each value and its name

    bool operator==(const CameraControl&) const = default;
};

// The operating system's list of cameras, what each offers, and its controls. A control is set
// on the device while another part of the program captures from it.
class VideoDevices {
  public:
    virtual ~VideoDevices() = default;
    // False where the system gives no such list: the camera field then works alone.
    virtual bool available() const = 0;
    virtual std::vector<VideoDevice> list() = 0;
    // Largest first; empty when the device cannot be asked.
    virtual std::vector<VideoMode> modes(const std::string& path) = 0;
    // The controls of the table above that the device has, in that order.
    virtual std::vector<CameraControl> controls(const std::string& path) = 0;
    // The failure's text, or nothing when the device took the value.
    virtual std::optional<std::string> set_control(const std::string& path, CameraControlId id,
                                                   int value) = 0;
};

// This system's own list (video4linux on Linux; none elsewhere).
std::shared_ptr<VideoDevices> make_platform_video_devices();

}  // namespace quorvel
