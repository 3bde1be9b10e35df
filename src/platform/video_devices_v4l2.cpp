// The cameras of a Linux system through video4linux: every /dev/video* node that captures video,
// asked with ioctl for its name, modes and controls.
#if defined(__linux__)

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>

#include "platform/video_devices.h"

namespace quorvel {

namespace {

constexpr std::string_view DEVICE_FOLDER = "/dev";
constexpr std::string_view NODE_PREFIX = "video";

// The window's controls and the video4linux controls behind them, in the order of the enum.
struct ControlOfDevice {
    CameraControlId id;
    std::uint32_t cid;
};
// set_control() uses the enum value as an index into this table, so a new control must take the
// same position here as in CameraControlId. controls() walks it from the top, which gives the
// promised order.
constexpr std::array<ControlOfDevice, 6> DEVICE_CONTROLS = {{
    {CameraControlId::AutoFocus, V4L2_CID_FOCUS_AUTO},
    {CameraControlId::Focus, V4L2_CID_FOCUS_ABSOLUTE},
    {CameraControlId::AutoExposure, V4L2_CID_EXPOSURE_AUTO},
    {CameraControlId::Exposure, V4L2_CID_EXPOSURE_ABSOLUTE},
    {CameraControlId::Brightness, V4L2_CID_BRIGHTNESS},
    {CameraControlId::Zoom, V4L2_CID_ZOOM_ABSOLUTE},
}};

// Sizes offered from a camera that states only a range of sizes.
constexpr std::array<std::pair<int, int>, 5> COMMON_SIZES = {
    {{3840, 2160}, {1920, 1080}, {1280, 720}, {800, 600}, {640, 480}}};

// A device node, open for as long as the object lives.
class Node {
  public:
    // A failed open leaves -1 and its errno; callers check is_open() before they ask anything.
    explicit Node(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
    ~Node() {
        if (fd_ >= 0) ::close(fd_);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Repeats a call that a signal interrupted.
    template <typename T>
    bool ask(unsigned long request, T& argument) const {
        int result;
        do result = ::ioctl(fd_, request, &argument);
        while (result < 0 && errno == EINTR);
        // On false, errno still holds the reason, which set_control() turns into text. The
        // enumeration loops simply take false as the end of the list.
        return result == 0;
    }

  private:
    int fd_;
};

// The driver's fixed-size fields are read up to a terminator or the end of the field, so a name
// that fills the whole array does not run past it.
std::string text_of(const __u8* bytes, std::size_t size) {
    const auto* chars = reinterpret_cast<const char*>(bytes);
    return std::string(chars, strnlen(chars, size));
}

// The first character sits in the lowest byte: 0x47504A4D yields 4D, 4A, 50, 47, which is "MJPG".
std::string fourcc_text(std::uint32_t code) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

// The number of "/dev/videoN", or -1.
int node_number(std::string_view file_name) {
    if (!file_name.starts_with(NODE_PREFIX)) return -1;
    file_name.remove_prefix(NODE_PREFIX.size());
    int number = -1;
    const auto [end, error] =
        std::from_chars(file_name.data(), file_name.data() + file_name.size(), number);
    // The digits must reach the end of the name: "video2" gives 2, while "video2x" stops early and
    // "video" has no digits, so both give -1.
    return error == std::errc() && end == file_name.data() + file_name.size() ? number : -1;
}

// Frame rates of one size of one format; the fastest of a range.
std::vector<double> rates_of(const Node& node, std::uint32_t format, int width, int height) {
    std::vector<double> rates;
    v4l2_frmivalenum interval{};
    interval.pixel_format = format;
    interval.width = static_cast<__u32>(width);
    interval.height = static_cast<__u32>(height);
    for (interval.index = 0; node.ask(VIDIOC_ENUM_FRAMEINTERVALS, interval); ++interval.index) {
        // The driver states the time per frame, not the rate, so the shortest interval of a range
        // is its fastest rate. The division below turns 1/30 s into 30 fps.
        const v4l2_fract& f =
            interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        if (f.numerator > 0) rates.push_back(static_cast<double>(f.denominator) / f.numerator);
        // A range is described by a single entry, so there is nothing further to enumerate.
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    // A rate of 0 stands for "none stated". Without it the loop in modes() would have nothing to
    // go through and the size would vanish from the list.
    if (rates.empty()) rates.push_back(0);
    return rates;
}

std::vector<std::pair<int, int>> sizes_of(const Node& node, std::uint32_t format) {
    std::vector<std::pair<int, int>> sizes;
    v4l2_frmsizeenum size{};
    size.pixel_format = format;
    for (size.index = 0; node.ask(VIDIOC_ENUM_FRAMESIZES, size); ++size.index) {
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(size.discrete.width, size.discrete.height);
            continue;
        }
        // A stepped or continuous range names no single sizes, so the common ones that fit both
        // limits are offered. A range from 160x120 to 1920x1080 gives 1920x1080, 1280x720, 800x600
        // and 640x480, but not 3840x2160.
        const v4l2_frmsize_stepwise& range = size.stepwise;
        for (const auto& [w, h] : COMMON_SIZES)
            if (w >= static_cast<int>(range.min_width) && w <= static_cast<int>(range.max_width) &&
                h >= static_cast<int>(range.min_height) && h <= static_cast<int>(range.max_height))
                sizes.emplace_back(w, h);
        break;
    }
    return sizes;
}

// Control types the window has no kind for give nothing, and control_of() then leaves the control
// out.
std::optional<CameraControl::Kind> kind_of(std::uint32_t type) {
    switch (type) {
        case V4L2_CTRL_TYPE_INTEGER:
            return CameraControl::Kind::Integer;
        case V4L2_CTRL_TYPE_BOOLEAN:
            return CameraControl::Kind::Boolean;
        case V4L2_CTRL_TYPE_MENU:
            return CameraControl::Kind::Menu;
        default:
            return std::nullopt;
    }
}

// Reads one control in full: its limits, its state, its current value and, for a menu, its
// entries. Gives nothing when the device lacks the control, has it disabled or reports a type that
// kind_of() does not know.
std::optional<CameraControl> control_of(const Node& node, const ControlOfDevice& wanted) {
    v4l2_queryctrl query{};
    query.id = wanted.cid;
    if (!node.ask(VIDIOC_QUERYCTRL, query) || (query.flags & V4L2_CTRL_FLAG_DISABLED))
        return std::nullopt;
    const std::optional<CameraControl::Kind> kind = kind_of(query.type);
    if (!kind) return std::nullopt;
    CameraControl control;
    control.id = wanted.id;
    control.kind = *kind;
    control.minimum = query.minimum;
    control.maximum = query.maximum;
    // Keeps the step at 1 or more, even when the driver reports 0.
    control.step = std::max(1, query.step);
    control.default_value = query.default_value;
    // An inactive control is still listed, only marked, unlike a disabled one, which was dropped
    // above.
    control.active = !(query.flags & V4L2_CTRL_FLAG_INACTIVE);
    v4l2_control current{};
    current.id = wanted.cid;
    // A control whose value cannot be read shows its default instead of being left out.
    control.value = node.ask(VIDIOC_G_CTRL, current) ? current.value : query.default_value;
    if (*kind == CameraControl::Kind::Menu) {
        v4l2_querymenu item{};
        item.id = wanted.cid;
        // Menus may have gaps: with a range of 0 to 3 where the driver accepts only 1 and 3, just
        // those two are kept. Each keeps its own index, since that is the value set_control() must
        // send.
        for (int i = query.minimum; i <= query.maximum; ++i) {
            item.index = static_cast<__u32>(i);
            if (node.ask(VIDIOC_QUERYMENU, item))
                control.menu.emplace_back(i, text_of(item.name, sizeof item.name));
        }
        // A menu without a single entry offers nothing to choose, so it counts as absent.
        if (control.menu.empty()) return std::nullopt;
    }
    return control;
}

// Holds no state: each call opens the node by its path and closes it on return, so a camera that
// was unplugged merely makes that call come back empty or with an error text.
class V4l2Devices final : public VideoDevices {
  public:
    bool available() const override { return true; }

    std::vector<VideoDevice> list() override {
        std::vector<VideoDevice> devices;
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty list rather than an
        // exception.
        for (const auto& entry : std::filesystem::directory_iterator(DEVICE_FOLDER, ec)) {
            const int number = node_number(entry.path().filename().string());
            if (number < 0) continue;
            const Node node(entry.path().string());
            v4l2_capability caps{};
            if (!node.is_open() || !node.ask(VIDIOC_QUERYCAP, caps)) continue;
            // A camera has more nodes than one; only its capture node delivers pictures.
            const std::uint32_t own =
                (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
            if (!(own & V4L2_CAP_VIDEO_CAPTURE)) continue;
            devices.push_back({text_of(caps.card, sizeof caps.card), entry.path().string(),
                               text_of(caps.bus_info, sizeof caps.bus_info), number});
        }
        // Directory order is arbitrary. Sorting by number rather than by path puts video2 before
        // video10.
        std::sort(devices.begin(), devices.end(),
                  [](const VideoDevice& a, const VideoDevice& b) { return a.index < b.index; });
        return devices;
    }

    std::vector<VideoMode> modes(const std::string& path) override {
        const Node node(path);
        std::vector<VideoMode> modes;
        if (!node.is_open()) return modes;
        v4l2_fmtdesc format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Goes through formats, then sizes, then rates, with one entry for each combination. A
        // format for which no size is found adds nothing.
        for (format.index = 0; node.ask(VIDIOC_ENUM_FMT, format); ++format.index)
            for (const auto& [w, h] : sizes_of(node, format.pixelformat))
                for (double fps : rates_of(node, format.pixelformat, w, h))
                    modes.push_back({w, h, fps, fourcc_text(format.pixelformat)});
        return modes;
    }

    std::vector<CameraControl> controls(const std::string& path) override {
        const Node node(path);
        std::vector<CameraControl> controls;
        if (!node.is_open()) return controls;
        for (const ControlOfDevice& wanted : DEVICE_CONTROLS)
            if (auto control = control_of(node, wanted)) controls.push_back(std::move(*control));
        return controls;
    }

    std::optional<std::string> set_control(const std::string& path, CameraControlId id,
                                           int value) override {
        const Node node(path);
        // The text is made before the node is closed on return, as closing could change errno.
        if (!node.is_open()) return std::string(std::strerror(errno));
        v4l2_control control{};
        control.id = DEVICE_CONTROLS[static_cast<std::size_t>(id)].cid;
        control.value = value;
        if (!node.ask(VIDIOC_S_CTRL, control)) return std::string(std::strerror(errno));
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<VideoDevices> make_platform_video_devices() {
    return std::make_shared<V4l2Devices>();
}

}  // namespace quorvel

#endif
