#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>
#include <set>
#include <nlohmann/json.hpp>

#include "app/scan_area_picker.h"
#include "decode/area_crop.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"
#include "fixtures/temp_dir.h"
#include "model/scan_area.h"
#include "results/settings.h"
#include "window_rig.h"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void expect_area_near(const ScanArea& got, const ScanArea& want, const std::string& what) {
    EXPECT_NEAR(got.left, want.left, 1e-9) << what;
    EXPECT_NEAR(got.top, want.top, 1e-9) << what;
    EXPECT_NEAR(got.width, want.width, 1e-9) << what;
    EXPECT_NEAR(got.height, want.height, 1e-9) << what;
}

TEST(ScanArea, SharesBecomePixelsRoundedOutwardAndHeldInTheFrame) {
    struct Case {
        const char* name;
        ScanArea area;
        cv::Size frame;
        cv::Rect pixels;
    };
    const std::vector<Case> cases = {
        {"quarter in the middle", {0.25, 0.5, 0.5, 0.25}, {1920, 1080}, {480, 540, 960, 270}},
        {"same shares at another resolution", {0.25, 0.5, 0.5, 0.25}, {640, 480},
         {160, 240, 320, 120}},
        {"edges between pixels grow outward", {0.1001, 0.1001, 0.2, 0.2}, {100, 100},
         {10, 10, 21, 21}},
        {"whole frame", {0, 0, 1, 1}, {640, 480}, {0, 0, 640, 480}},
        {"right edge a rounding past the frame", {0.5, 0.5, 0.5000004, 0.5000004}, {640, 480},
         {320, 240, 320, 240}},
        {"a sliver still reads one pixel", {0.999999, 0.5, 0.0000001, 0.0000001}, {640, 480},
         {639, 240, 1, 1}},
        {"unusable: the whole frame", {0.8, 0, 0.5, 1}, {640, 480}, {0, 0, 640, 480}},
        {"no frame", {0, 0, 1, 1}, {0, 0}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan_area_pixels(c.area, c.frame), c.pixels) << c.name;
}

TEST(ScanArea, ADragOnTheMirroredPreviewIsTheMirroredPartOfTheFrame) {
    struct Case {
        const char* name;
        cv::Point2d a, b;  // shares of the shown (mirrored) picture
        ScanArea area;     // shares of the unmirrored frame
    };
    const std::vector<Case> cases = {
        {"left part of the preview is the right of the frame", {0.1, 0.2}, {0.4, 0.6},
         {0.6, 0.2, 0.3, 0.4}},
        {"dragged from the other corner", {0.4, 0.6}, {0.1, 0.2}, {0.6, 0.2, 0.3, 0.4}},
        {"beyond the picture is held at its edges", {-0.3, 1.5}, {0.5, 0.25}, {0.5, 0.25, 0.5, 0.75}},
        {"whole preview", {0, 0}, {1, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const ScanArea area = scan_area_from_mirrored(c.a, c.b);
        expect_area_near(area, c.area, c.name);
        EXPECT_FALSE(scan_area_problem(area)) << c.name;
        // And back: where the frame's area lies on the preview.
        const cv::Rect2d shown = mirrored_scan_area(area);
        EXPECT_NEAR(shown.x, std::clamp(std::min(c.a.x, c.b.x), 0.0, 1.0), 1e-9) << c.name;
    }
    // A drag on a preview box whose camera is of another shape: the picture is centred between
    // black bands, and the shares are of the picture (640 × 480 in 384 × 216: 288 wide, from 48).
    const cv::Size camera(640, 480);
    const cv::Point2d corner = preview_share({48, 0}, {384, 216}, camera);
    EXPECT_NEAR(corner.x, 0, 1e-9);
    EXPECT_NEAR(corner.y, 0, 1e-9);
    const cv::Point2d middle = preview_share({192, 108}, {384, 216}, camera);
    EXPECT_NEAR(middle.x, 0.5, 1e-9);
    EXPECT_NEAR(middle.y, 0.5, 1e-9);
    EXPECT_LT(preview_share({10, 10}, {384, 216}, camera).x, 0);  // on the band
}

TEST(ScanArea, OnlySharesThatLieInTheFrameAreUsable) {
    const std::vector<std::pair<ScanArea, bool>> cases = {
        {{0, 0, 1, 1}, true},       {{0.2, 0.3, 0.5, 0.5}, true}, {{-0.1, 0, 0.5, 0.5}, false},
        {{0, 0, 1.2, 0.5}, false},  {{0, 0, 0, 0.5}, false},      {{0.6, 0, 0.5, 0.5}, false},
        {{0, 0.7, 0.5, 0.4}, false}, {{NaN, 0, 0.5, 0.5}, false},
        {{0, 0, std::numeric_limits<double>::infinity(), 1}, false},
    };
    for (const auto& [area, usable] : cases)
        EXPECT_EQ(!scan_area_problem(area), usable)
            << area.left << "," << area.top << "," << area.width << "," << area.height;

    EXPECT_EQ(parse_scan_area("0.1,0.2,0.3,0.4"), (ScanArea{0.1, 0.2, 0.3, 0.4}));
    for (const char* bad : {"", "0.1,0.2,0.3", "0.1,0.2,0.3,0.4,", "a,b,c,d", "0.1,,0.3,0.4",
                            "0.1, 0.2,0.3,0.4", "0.1,0.2,0.3,0.4,0.5"})
        EXPECT_FALSE(parse_scan_area(bad)) << bad;
}

TEST(ScanAreaSettings, TheAreaFollowsEveryOtherKeyOnlyWhenSetAndRoundTrips) {
    TempDir dir;
    const auto path = dir / "settings.json";
    Settings chosen;
    chosen.reads.code39_full_ascii = true;
    chosen.sending.on = true;
    chosen.scan_area = ScanArea{0.125, 0.25, 0.5, 0.375};
    ASSERT_TRUE(save_settings(path, chosen).ok);
    const auto document = nlohmann::ordered_json::parse(read_bytes(path));
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys.back(), "scan_area");
    EXPECT_EQ(keys[keys.size() - 2], "sending");
    EXPECT_EQ(document["scan_area"].dump(),
              R"({"left":0.125,"top":0.25,"width":0.5,"height":0.375})");
    Settings reloaded;
    ASSERT_TRUE(load_settings(path, reloaded).ok);
    EXPECT_EQ(reloaded, chosen);

    // Cleared: the key is gone and the file is as it was before there was an area.
    chosen.scan_area.reset();
    ASSERT_TRUE(save_settings(path, chosen).ok);
    EXPECT_THAT(read_bytes(path), ::testing::Not(HasSubstr("scan_area")));
}

TEST(ScanAreaSettings, ADamagedAreaIsRefusedWithItsReasonAndTheWholeFrameIsRead) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("scan_area": "0.1,0.2,0.3,0.4")", "オブジェクトではありません"},
        {R"("scan_area": {"left": 0.1, "top": 0.2, "width": 0.3})", "\"height\" がありません"},
        {R"("scan_area": {"left": "0.1", "top": 0.2, "width": 0.3, "height": 0.4})",
         "\"left\" が数値ではありません"},
        {R"("scan_area": {"left": 0.7, "top": 0.2, "width": 0.5, "height": 0.4})",
         "はみ出して"},
        {R"("scan_area": {"left": -1, "top": 0, "width": 0.5, "height": 0.4})", "範囲外"},
        {R"("scan_area": {"left": 0, "top": 0, "width": 0, "height": 0.4})", "幅または高さ"},
        {R"("scan_area": {"left": 0, "top": 0, "width": 1e999, "height": 0.4})", ""},
    };
    for (const auto& [member, reason] : cases) {
        Settings loaded;
        std::vector<RefusedValue> refused;
        const std::string bytes = R"({"camera_id": "3", )" + member + R"(, "allow_duplicate": true})";
        try {
            apply_settings_bytes(bytes, loaded, &refused);
        } catch (const std::exception& e) {
            // A number JSON cannot hold fails the file as a whole, as for any key.
            EXPECT_TRUE(reason.empty()) << member << ": " << e.what();
            continue;
        }
        EXPECT_FALSE(loaded.scan_area) << member;
        ASSERT_EQ(refused.size(), 1u) << member;
        EXPECT_THAT(refused[0].key, HasSubstr("scan_area")) << member;
        EXPECT_THAT(refused[0].key, HasSubstr(reason)) << member;
        EXPECT_EQ(loaded.camera_id, "3") << member;
        EXPECT_TRUE(loaded.allow_duplicate) << member;
    }
}

// Two codes side by side: the area over one of them reads that one only, and its outline comes
// back in the whole frame's pixels.
TEST(ScanAreaDecoding, TheAreaReadsOnlyTheCodeInsideItAndGivesFramePixels) {
    cv::Mat frame = testing::make_frame(1280, 720, 5);
    const cv::Mat left_code = testing::render_symbol(testing::Symbology::QRCode, "LEFT-CODE", 6);
    const cv::Mat right_code = testing::render_symbol(testing::Symbology::QRCode, "RIGHT-CODE", 6);
    testing::place_symbol(frame, left_code, {320, 360});
    const Polygon right_placed = testing::place_symbol(frame, right_code, {960, 400});

    const auto read_with = [&](std::optional<ScanArea> area) {
        testing::PipelineHarness h(probe_engines());
        h.pipeline.set_scan_area(area);
        // A few steps of a camera held still: reads that wait for a second sighting get it.
        for (int i = 0; i < 3; ++i) {
            h.scan(frame);
            h.clock.advance(0.1);
        }
        return h.sink.reads;
    };
    const auto data_of = [](const std::vector<PublishedRead>& reads) {
        std::set<std::string> data;
        for (const PublishedRead& r : reads) data.insert(r.data);
        return data;
    };
    // Without an area both are read: the picture is a fair test.
    EXPECT_EQ(data_of(read_with(std::nullopt)), (std::set<std::string>{"LEFT-CODE", "RIGHT-CODE"}));

    const std::vector<PublishedRead> reads = read_with(ScanArea{0.55, 0.2, 0.4, 0.7});
    ASSERT_EQ(data_of(reads), (std::set<std::string>{"RIGHT-CODE"}));
    for (const PublishedRead& read : reads) {
        ASSERT_TRUE(read.polygon) << read.label;
        for (const cv::Point2f& p : *read.polygon)
            EXPECT_TRUE(testing::near_polygon(right_placed, p, 12.f))
                << read.label << " " << p.x << "," << p.y;
    }
}

// The crop itself: held spots outside the area are dropped, those inside move with the crop,
// and the reads given back move the other way.
TEST(ScanAreaDecoding, TheCropMovesOutlinesInAndReadsBackOut) {
    FrameInput input;
    input.frame = cv::Mat(100, 200, CV_8UC3, cv::Scalar(1, 2, 3));
    input.scan_area = ScanArea{0.5, 0.5, 0.5, 0.5};
    input.held_spots = {{{110, 60}, {120, 60}, {120, 70}, {110, 70}},
                        {{10, 10}, {20, 10}, {20, 20}, {10, 20}}};
    input.skip_outlines = {{{150, 80}, {160, 80}, {160, 90}}};
    const AreaCrop crop = crop_to_scan_area(input);
    EXPECT_EQ(crop.input.frame.size(), cv::Size(100, 50));
    EXPECT_TRUE(crop.input.frame.isContinuous());
    EXPECT_FALSE(crop.input.scan_area);
    EXPECT_EQ(crop.origin, cv::Point(100, 50));
    ASSERT_EQ(crop.input.held_spots.size(), 1u);
    EXPECT_EQ(crop.input.held_spots[0][0], cv::Point2f(10, 10));
    EXPECT_EQ(crop.input.skip_outlines[0][2], cv::Point2f(60, 40));

    std::vector<AdapterReads> emitted;
    RawResult located;
    located.polygon = Polygon{{1, 2}, {3, 4}};
    RawResult unplaced;  // no position: stays without one
    crop.back_to_frame([&](AdapterReads r) { emitted.push_back(std::move(r)); })(
        AdapterReads{AdapterId::ZXing, {{located, unplaced}}});
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(*emitted[0].outcome.results[0].polygon, (Polygon{{101, 52}, {103, 54}}));
    EXPECT_FALSE(emitted[0].outcome.results[1].polygon);
}

// In the window: a drag on the (mirrored, letterboxed) preview sets the area, the engines then
// see only it, a read's outline is kept in frame pixels, the area is saved with the settings and
// "読取範囲を解除" reads the whole frame again.
TEST(ScanAreaWindow, ADragOnThePreviewSetsTheAreaAndTheButtonClearsIt) {
    testing::WindowRig rig;
    const QLabel& label = *rig.left().camera_label;
    QPushButton& clear = *rig.left().scan_area_clear_button;
    EXPECT_FALSE(clear.isEnabled());
    EXPECT_EQ(rig.left().scan_area_hint->text(),
              QStringLiteral("プレビュー上をドラッグして読取範囲を指定"));
    EXPECT_EQ(clear.text(), QStringLiteral("読取範囲を解除"));

    rig.start();
    rig.next_preview();
    ASSERT_EQ(rig.decoded_frame_sizes.back(), cv::Size(640, 480));
    // The 640 × 480 picture fills 288 × 216 of the 384 × 216 box, from x = 48.
    const QSize box = rig.left().camera_frame->size();
    ASSERT_EQ(box, QSize(384, 216));
    const auto at = [&](double x, double y) {
        return label.mapFrom(rig.left().camera_frame,
                             QPoint(static_cast<int>(std::lround(48 + x * 288)),
                                    static_cast<int>(std::lround(y * 216))));
    };
    auto* target = const_cast<QLabel*>(&label);
    QTest::mousePress(target, Qt::LeftButton, {}, at(0.25, 0.25));
    QTest::mouseMove(target, at(0.5, 0.75));
    QTest::mouseRelease(target, Qt::LeftButton, {}, at(0.5, 0.75));
    ASSERT_TRUE(rig.app->settings().scan_area);
    const ScanArea area = *rig.app->settings().scan_area;
    // The preview's left half is the frame's right half.
    EXPECT_NEAR(area.left, 0.5, 0.01);
    EXPECT_NEAR(area.top, 0.25, 0.01);
    EXPECT_NEAR(area.width, 0.25, 0.01);
    EXPECT_NEAR(area.height, 0.5, 0.01);
    EXPECT_TRUE(clear.isEnabled());
    EXPECT_TRUE(rig.app->settings_edited());
    // The preview frames the area where it was dragged: its left edge at a quarter of the
    // picture, 48 + 72 pixels into the box.
    const QImage framed = rig.next_preview();
    const auto is_frame_colour = [&](int x, int y) {
        const QColor c = framed.pixelColor(x, y);
        return c.red() < 60 && c.green() > 170 && c.blue() > 220;
    };
    int frame_pixels = 0;
    for (int y = 60; y < 150; ++y)
        frame_pixels +=
            is_frame_colour(119, y) || is_frame_colour(120, y) || is_frame_colour(121, y) ? 1 : 0;
    EXPECT_GT(frame_pixels, 20);
    EXPECT_FALSE(is_frame_colour(30, 100));

    // The next step sees the area alone; a read in its pixels is outlined in the frame's.
    const cv::Rect pixels = scan_area_pixels(area, {640, 480});
    RawResult read;
    read.data = "IN-AREA";
    read.type_name = "QR Code";
    read.polygon = Polygon{{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    rig.queued_reads = {{read}};
    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_EQ(rig.decoded_frame_sizes.back(), pixels.size());
    const auto shown = rig.app->pipeline().judge.registry.active_detections();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].bbox[0], cv::Point2f(10.f + pixels.x, 10.f + pixels.y));

    // Saved with the other settings, and there after a restart.
    rig.left().save_button->click();
    EXPECT_THAT(read_bytes(rig.app->settings_file()), HasSubstr("\"scan_area\""));

    clear.click();
    EXPECT_FALSE(rig.app->settings().scan_area);
    EXPECT_FALSE(clear.isEnabled());
    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_EQ(rig.decoded_frame_sizes.back(), cv::Size(640, 480));
}

TEST(ScanAreaWindow, AnAreaInTheSettingsFileIsUsedAtOnceAndADamagedOneIsNamed) {
    TempDir dir;
    write_bytes(dir / "good.json",
                R"({"scan_area": {"left": 0.5, "top": 0, "width": 0.5, "height": 1}})");
    write_bytes(dir / "bad.json",
                R"({"camera_id": "0", "scan_area": {"left": 0.5, "top": 0, "width": 0.9, "height": 1}})");
    {
        testing::WindowRig rig([&](AppServices& s) { s.settings_file = dir / "good.json"; });
        EXPECT_TRUE(rig.left().scan_area_clear_button->isEnabled());
        rig.start();
        EXPECT_EQ(rig.decoded_frame_sizes.back(), cv::Size(320, 480));
    }
    testing::WindowRig rig([&](AppServices& s) { s.settings_file = dir / "bad.json"; });
    EXPECT_FALSE(rig.app->settings().scan_area);
    EXPECT_FALSE(rig.left().scan_area_clear_button->isEnabled());
    EXPECT_THAT(rig.app->status_line().text().toStdString(), HasSubstr("scan_area"));
    EXPECT_THAT(rig.app->status_line().text().toStdString(), HasSubstr("はみ出して"));
    rig.start();
    EXPECT_EQ(rig.decoded_frame_sizes.back(), cv::Size(640, 480));
}

}  // namespace
}  // namespace quorvel
