// Systems without a camera list that this program can read: the camera field works alone.
#if !defined(__linux__)

#include "platform/video_devices.h"

namespace quorvel {

namespace {

class NoDevices final : public VideoDevices {
  public:
    bool available() const override { return false; }
    std::vector<VideoDevice> list() override { return {}; }
    std::vector<VideoMode> modes(const std::string&) override { return {}; }
    std::vector<CameraControl> controls(const std::string&) override { return {}; }
    std::optional<std::string> set_control(const std::string&, CameraControlId, int) override {
        return std::string("this system lists no camera controls");
    }
};

}  // namespace

std::shared_ptr<VideoDevices> make_platform_video_devices() {
    return std::make_shared<NoDevices>();
}

}  // namespace quorvel

#endif
