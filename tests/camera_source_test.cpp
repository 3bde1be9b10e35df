// What the camera field accepts: numbers of any script, device paths, files and stream addresses.

#include "capture/camera_source.h"

#include <gtest/gtest.h>

#include "fixtures/temp_dir.h"

namespace quorvel::testing {
namespace {

using Kind = CameraSource::Kind;

// Whole CameraSource values are compared, so the part a kind does not use must keep its default: 0
// for a path or address, an empty text for a number.
TEST(CameraSourceTest, ParsesEveryKindOfSourceAndRefusesTheRest) {
    TempDir dir;
    // The blank inside the name must survive, although the blanks around " 2 " are trimmed.
    const std::string clip = (dir / "clip one.avi").string();
    // The file has to exist before parsing: "missing.avi" in the same folder is refused. Its
    // content is plain text, so acceptance cannot depend on decoding it.
    write_bytes(clip, "not really a video, but a file");
    struct Case {
        std::string typed;
        std::optional<CameraSource> expected;
    };
    const std::vector<Case> cases = {
        {"0", CameraSource{Kind::Number, 0, {}}},
        {" 2 ", CameraSource{Kind::Number, 2, {}}},
        {"\u3000１\u3000",
         CameraSource{Kind::Number, 1, {}}},  // full-width digit, ideographic blanks
        {"\u0661\u0662", CameraSource{Kind::Number, 12, {}}},  // Arabic-Indic digits
        {"+3", CameraSource{Kind::Number, 3, {}}},
        {"-1", CameraSource{Kind::Number, -1, {}}},
        {"2147483647", CameraSource{Kind::Number, 2147483647, {}}},
        {"/dev/video2", CameraSource{Kind::Device, 0, "/dev/video2"}},
        {"rtsp://192.168.1.5:8554/live",
         CameraSource{Kind::Stream, 0, "rtsp://192.168.1.5:8554/live"}},
        {" HTTP://phone.local:4747/video ",
         CameraSource{Kind::Stream, 0, "HTTP://phone.local:4747/video"}},
        {clip, CameraSource{Kind::File, 0, clip}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1.0", std::nullopt},
        {"1 2", std::nullopt},
        {"+", std::nullopt},
        {"2147483648", std::nullopt},
        {"１a", std::nullopt},
        {"\xFF", std::nullopt},
        {"/dev/", std::nullopt},
        {"rtsp://", std::nullopt},
        {"ftp://host/file", std::nullopt},
        {(dir / "missing.avi").string(), std::nullopt},
        {dir.path().string(), std::nullopt},  // a folder is no video
    };
    for (const Case& c : cases) EXPECT_EQ(parse_camera_source(c.typed), c.expected) << c.typed;
}

}  // namespace
}  // namespace quorvel::testing
