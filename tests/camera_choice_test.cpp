// Finding a remembered camera in the list, the modes offered for a choice, the values a control
// takes, and the mode asked of a camera when it opens.

#include "capture/camera_choice.h"

#include <gtest/gtest.h>

#include <opencv2/videoio.hpp>

#include "capture/camera.h"
#include "capture/camera_controls.h"
#include "fixtures/scripted_camera.h"

namespace quorvel::testing {
namespace {

const VideoDevice BUILT_IN{"Integrated Camera", "/dev/video0", "usb-0000:00:14.0-5", 0};
// Shares its name with USB_B and differs in node, port and number, so the name alone cannot tell
// the two apart.
const VideoDevice USB_A{"USB Camera", "/dev/video2", "usb-0000:00:14.0-1", 2};
const VideoDevice USB_B{"USB Camera", "/dev/video4", "usb-0000:00:14.0-2", 4};

// Shows which evidence wins. A device with the remembered name and port is taken wherever its node
// is; failing that, the single device of that name; and among several of that name, the one at the
// remembered node. If none of these fits, nothing is returned, even when a differently named
// camera sits at the old node.
TEST(CameraChoiceTest, ARememberedCameraIsFoundByNameAndPortNeverReplacedByAnother) {
    struct Case {
        const char* name;
        std::vector<VideoDevice> listed;
        ChosenCamera remembered;
        std::optional<std::string> found_at;
    };
    // In the row decided by port the two cameras have swapped nodes: USB_B now sits at
    // /dev/video2, where USB_A was remembered. A search that tried the node first would return the
    // wrong one.
    const std::vector<Case> cases = {
        {"where it was", {BUILT_IN, USB_A}, chosen_from(USB_A), "/dev/video2"},
        {"moved to another node, same port",
         {BUILT_IN, {USB_A.name, "/dev/video6", USB_A.bus_info, 6}},
         chosen_from(USB_A),
         "/dev/video6"},
        {"plugged into another port",
         {BUILT_IN, {USB_A.name, "/dev/video6", "usb-9", 6}},
         chosen_from(USB_A),
         "/dev/video6"},
        {"one of two of a model, by its port",
         {BUILT_IN,
          {USB_B.name, "/dev/video2", USB_B.bus_info, 2},
          {USB_A.name, "/dev/video4", USB_A.bus_info, 4}},
         chosen_from(USB_A),
         "/dev/video4"},
        {"one of two of a model, both ports new: by its node",
         {{USB_A.name, "/dev/video2", "usb-8", 2}, {USB_A.name, "/dev/video4", "usb-9", 4}},
         chosen_from(USB_A),
         "/dev/video2"},
        {"one of two of a model, port and node new: neither",
         {{USB_A.name, "/dev/video6", "usb-8", 6}, {USB_A.name, "/dev/video8", "usb-9", 8}},
         chosen_from(USB_A),
         std::nullopt},
        {"absent, another camera at its node",
         {{BUILT_IN.name, "/dev/video2", "usb-7", 2}},
         chosen_from(USB_A),
         std::nullopt},
        {"nothing listed", {}, chosen_from(USB_A), std::nullopt},
        {"remembered without a name: by node",
         {BUILT_IN, USB_A},
         {"", "/dev/video2", ""},
         "/dev/video2"},
    };
    for (const Case& c : cases) {
        const std::optional<VideoDevice> found = find_camera(c.listed, c.remembered);
        // An assertion, because the path below is read only if both sides hold a value; it also
        // fails when a camera is found where none was expected.
        ASSERT_EQ(found.has_value(), c.found_at.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->path, *c.found_at) << c.name;
        }
    }
}

TEST(CameraChoiceTest, TheFieldNamesAListedDeviceByNumberOrNodeOnly) {
    const std::vector<VideoDevice> listed = {BUILT_IN, USB_A};
    // The number is the device's own, not its place in the list: USB_A is second in the list but
    // has number 2. Number 1, which no listed device has, therefore finds nothing.
    EXPECT_EQ(device_of_source(listed, {CameraSource::Kind::Number, 2, {}}), USB_A);
    EXPECT_EQ(device_of_source(listed, {CameraSource::Kind::Device, 0, "/dev/video0"}), BUILT_IN);
    EXPECT_EQ(device_of_source(listed, {CameraSource::Kind::Number, 1, {}}), std::nullopt);
    EXPECT_EQ(device_of_source(listed, {CameraSource::Kind::Stream, 0, "rtsp://cam/0"}),
              std::nullopt);
}

TEST(CameraChoiceTest, ModesAreOfferedOncePerSizeAndRateLargestFirstInJpegWhereOffered) {
    // Two modes come in both formats, 1280 × 720 and 640 × 480 at 30, and must be merged into one
    // MJPG entry each. The 1920 × 1080 mode at 5 exists in YUYV alone and is kept; the mode of
    // size 0 × 0 is dropped.
    const std::vector<VideoMode> offered = offered_modes({{640, 480, 30, "YUYV"},
                                                          {1280, 720, 30, "YUYV"},
                                                          {1920, 1080, 5, "YUYV"},
                                                          {1280, 720, 30, "MJPG"},
                                                          {1920, 1080, 30, "MJPG"},
                                                          {0, 0, 30, "MJPG"},
                                                          {640, 480, 30, "MJPG"}});
    // Sorted by size from the largest, and within a size by rate, so 30 comes before 5 at 1920 ×
    // 1080.
    const std::vector<VideoMode> expected = {{1920, 1080, 30, "MJPG"},
                                             {1920, 1080, 5, "YUYV"},
                                             {1280, 720, 30, "MJPG"},
                                             {640, 480, 30, "MJPG"}};
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(describe_mode({1280, 720, 30, "MJPG"}), "1280 × 720, 30 fps");
    // 30000 / 1001 is 29.97003, shown with two decimals, while a whole rate such as 30 is shown
    // without any. A rate of 0 is left out of the text.
    EXPECT_EQ(describe_mode({640, 480, 30000.0 / 1001, "YUYV"}), "640 × 480, 29.97 fps");
    EXPECT_EQ(describe_mode({640, 480, 0, ""}), "640 × 480");
}

TEST(CameraChoiceTest, AControlTakesValuesInItsRangeOnItsStepsAndItsMenu) {
    // A plain range of 0 to 250 in steps of 5: 35 is the seventh step and is taken, 37 falls
    // between steps, and -5 and 255 lie just outside the ends, which are themselves taken.
    CameraControl focus;
    focus.minimum = 0;
    focus.maximum = 250;
    focus.step = 5;
    // The menu lists 1 and 3 alone, so 2 is refused although it lies between the minimum and the
    // maximum.
    CameraControl exposure_mode;
    exposure_mode.kind = CameraControl::Kind::Menu;
    exposure_mode.minimum = 0;
    exposure_mode.maximum = 3;
    exposure_mode.menu = {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}};
    struct Case {
        // Refers to one of the two controls above, which outlive the rows.
        const CameraControl& control;
        int value;
        bool taken;
    };
    for (const Case& c : std::vector<Case>{{focus, 0, true},
                                           {focus, 250, true},
                                           {focus, 35, true},
                                           {focus, 37, false},
                                           {focus, -5, false},
                                           {focus, 255, false},
                                           {exposure_mode, 1, true},
                                           {exposure_mode, 2, false},
                                           {exposure_mode, 4, false}})
        EXPECT_EQ(takes_value(c.control, c.value), c.taken) << c.value;
    // Keys match exactly: "focus_auto" is one, while the capitalised "Focus" gives nothing.
    EXPECT_EQ(control_keyed("focus_auto"), CameraControlId::AutoFocus);
    EXPECT_EQ(control_keyed("Focus"), std::nullopt);
}

TEST(CameraChoiceTest, AnOpenedCameraIsAskedForTheChosenModeOrTheDefaultSize) {
    using Properties = std::vector<std::pair<int, double>>;
    // Held as a double because the script records property values as doubles.
    const double mjpg = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    struct Case {
        const char* name;
        CameraSource source;
        VideoMode mode;
        Properties asked;
    };
    // The requests are listed in the order they must be made, format before size before rate. An
    // empty mode falls back to 1920 × 1080, and an empty format or a rate of 0 is not asked for at
    // all. The stream row passes a full mode on purpose, to show that it is ignored.
    const std::vector<Case> cases = {
        {"no mode",
         {CameraSource::Kind::Number, 0, {}},
         {},
         {{cv::CAP_PROP_FRAME_WIDTH, 1920}, {cv::CAP_PROP_FRAME_HEIGHT, 1080}}},
        {"a chosen mode, format first",
         {CameraSource::Kind::Device, 0, "/dev/video2"},
         {1280, 720, 30, "MJPG"},
         {{cv::CAP_PROP_FOURCC, mjpg},
          {cv::CAP_PROP_FRAME_WIDTH, 1280},
          {cv::CAP_PROP_FRAME_HEIGHT, 720},
          {cv::CAP_PROP_FPS, 30}}},
        {"a mode without format or rate",
         {CameraSource::Kind::Number, 1, {}},
         {800, 600, 0, ""},
         {{cv::CAP_PROP_FRAME_WIDTH, 800}, {cv::CAP_PROP_FRAME_HEIGHT, 600}}},
        {"a stream is asked nothing",
         {CameraSource::Kind::Stream, 0, "rtsp://cam/0"},
         {1280, 720, 30, "MJPG"},
         {}},
    };
    for (const Case& c : cases) {
        // Shared between the test and the scripted camera, so the requests can be read here
        // although the camera itself belongs to the opened source.
        auto script = std::make_shared<CameraScript>();
        const auto camera = open_camera_source(
            [script] { return std::make_unique<ScriptedCamera>(script); }, c.source, c.mode);
        ASSERT_NE(camera, nullptr) << c.name;
        // Compares the whole list, so a missing, extra or reordered request fails.
        EXPECT_EQ(script->properties_set, c.asked) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::testing
