// The frame loop of the window: stepping, the preview, outlines and their expiry, and failures.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "app/preview.h"
#include "capture/frame_picture.h"
#include "decode/preprocess.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

bool is_green(const cv::Mat& bgr, int x, int y) {
    return bgr.at<cv::Vec3b>(y, x) == cv::Vec3b(0, 255, 0);
}

TEST(FrameLoopTest, DetectorsAreCreatedOnceAndDecodersCountFromOneAcrossStopAndStart) {
    WindowRig rig;
    rig.start();
    EXPECT_EQ(rig.decoded_frame_counts, std::vector<long long>({1}));
    ASSERT_TRUE(rig.run_armed_step());
    ASSERT_TRUE(rig.run_armed_step());
    rig.stop();
    EXPECT_FALSE(rig.app->frame_timer().isActive());
    rig.app->update_camera();  // a step that fell due just as Stop was pressed
    EXPECT_FALSE(rig.app->stepper().busy());

    rig.start();
    EXPECT_EQ(rig.decoded_frame_counts, std::vector<long long>({1, 2, 3, 4}));
    EXPECT_EQ(rig.detector_creations, 1);
    EXPECT_EQ(rig.app->pipeline().frame_count, 4);
}

// The real timer: each step starts 100 ms after the previous one ended, and a restart while a
// step is armed does not start a second chain (two chains would decode twice as often).
TEST(FrameLoopTest, TheTimerRunsOneChainAtTheFrameInterval) {
    WindowRig rig;
    auto steps = [&] { return rig.app->stepper().steps_ended(); };
    rig.start();
    ASSERT_TRUE(wait_until([&] { return steps() >= 2; }));
    rig.stop();
    rig.start();  // the first chain's step is still armed
    const auto steps_at_restart = steps();
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(wait_until([&] { return steps() >= steps_at_restart + 3; }));
    EXPECT_GE(elapsed.elapsed(), 2 * BarcodeScannerApp::FRAME_INTERVAL_MS - 10);
    rig.stop();
}

TEST(FrameLoopTest, ThePreviewIsTheCameraFrameMirroredAndScaled) {
    const cv::Mat frame = make_frame(640, 480, 3);
    EXPECT_EQ(detection_area_text(frame.size()), "Detection Area: 640x480");
    WindowRig rig;
    rig.camera->steady_frame = frame;
    rig.start();
    const QImage shown = rig.next_preview().convertToFormat(QImage::Format_RGB888);
    // From the reduced copy the capture keeps for the preview, 4:3 in the 16:9 box: undistorted,
    // centred, on black.
    cv::Mat scaled, rgb;
    cv::resize(picture_of(frame).small, scaled, {288, 216}, 0, 0, cv::INTER_AREA);
    cv::cvtColor(mirror_frame(scaled), rgb, cv::COLOR_BGR2RGB);
    const QImage expected(rgb.data, rgb.cols, rgb.rows, static_cast<qsizetype>(rgb.step),
                          QImage::Format_RGB888);
    ASSERT_EQ(shown.size(), QSize(384, 216));
    // Below the label, picture for picture.
    EXPECT_EQ(shown.copy(48, 40, 288, 176), expected.copy(0, 40, 288, 176));
    for (const int x : {0, 47, 336, 383})
        EXPECT_EQ(shown.pixelColor(x, 150), QColor(Qt::black)) << "column " << x;
    EXPECT_EQ(fitted_picture_size({1920, 1080}, {384, 216}), QSize(384, 216));
    EXPECT_EQ(fitted_picture_size({1080, 1920}, {384, 216}), QSize(122, 216));
}

// The bounding box of the pixels of one colour (text on its black box) in `rows` of `image`.
QRect ink_of(const QImage& image, const std::function<bool(QColor)>& is_ink, int top = 0,
             int bottom = -1) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QRect box;
    for (int y = top; y < (bottom < 0 ? rgb.height() : bottom); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (is_ink(rgb.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}
bool yellow(QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() < 100; }
bool green(QColor c) { return c.green() > 150 && c.red() < 100 && c.blue() < 100; }

// At every camera size the label and an outline's text keep one readable height on the preview,
// read left to right, show Japanese as Japanese, and a long text is cut at the preview's edge.
TEST(FrameLoopTest, OverlayTextsAreReadableAtEveryCameraResolution) {
    qt_application();  // for the fonts
    const TimePoint now = FakeClock().now();
    const QSize preview(384, 216);
    const std::string long_text = "商品コード " + std::string(200, 'X');
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1920, 1080), cv::Size(3840, 2160)}) {
        const cv::Mat frame = cv::Mat::zeros(size, CV_8UC3);
        // One point near the camera's left edge, so near the mirrored preview's right edge; its
        // text box ends just above it.
        const Polygon at_point{{size.width * 0.1f, size.height * 0.5f}};
        const int text_bottom = preview.height() / 2;
        auto outline_text_ink = [&](const std::string& text) {
            const QImage image =
                render_preview(frame, {{at_point, now, text}}, now, 1.0, preview).image;
            return std::pair{image, ink_of(image, green, 0, text_bottom - 1)};
        };
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        // The picture keeps the camera's shape: a 4:3 one stands centred on black.
        const QSize picture = fitted_picture_size(size, preview);
        const int left = (preview.width() - picture.width()) / 2, right = left + picture.width();

        const auto [labelled, text_ink] = outline_text_ink(long_text);
        const QRect label = ink_of(labelled, yellow);
        EXPECT_GE(label.height(), 9) << name;
        EXPECT_LE(label.left(), left + 6) << name << ": the label is mirrored to the right";
        EXPECT_LE(label.top(), 6) << name;

        EXPECT_GE(text_ink.height(), 9) << name;
        EXPECT_LE(text_ink.left(), left + 8) << name << ": a long text starts at the left edge";
        EXPECT_GE(text_ink.right(), right - 20) << name << ": and runs to the right";
        EXPECT_LT(text_ink.right(), right - 1) << name;

        const auto [japanese, japanese_ink] = outline_text_ink("日本語");
        const auto [marks, marks_ink] = outline_text_ink("???");
        EXPECT_GE(japanese_ink.height(), 9) << name;
        EXPECT_NE(japanese, marks) << name << ": Japanese is drawn as question marks";
    }
}

// Some capture back-ends deliver BGRA: such a frame is decoded and shown as its BGR twin is.
TEST(FrameLoopTest, AFourChannelFrameGoesThroughTheStepLikeItsThreeChannelTwin) {
    const cv::Mat bgr = make_frame(640, 480, 4);
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    EXPECT_EQ(cv::norm(_preprocess_frame(bgra), _preprocess_frame(bgr), cv::NORM_INF), 0.0);

    std::vector<QImage> previews;
    for (const cv::Mat& frame : {bgr, bgra}) {
        WindowRig rig;
        rig.camera->steady_frame = frame;
        rig.start();
        ASSERT_TRUE(rig.run_armed_step()) << frame.channels() << " channels";
        EXPECT_TRUE(rig.app->is_scanning());
        EXPECT_TRUE(rig.boxes->shown.empty());
        previews.push_back(rig.next_preview().convertToFormat(QImage::Format_RGB888));
    }
    // Below the label, picture for picture.
    EXPECT_EQ(previews[1].copy(0, 40, 384, 176), previews[0].copy(0, 40, 384, 176));
}

TEST(FrameLoopTest, OutlineTextIsKeptOnThePreview) {
    struct Case {
        const char* name;
        std::vector<QPoint> points;
        QSize text;
        QRect expected;
    };
    const std::vector<Case> cases = {
        {"above the outline", {{100, 100}, {150, 100}, {150, 150}}, {60, 15}, {100, 85, 60, 15}},
        {"left and top edge", {{0, 3}, {20, 3}, {20, 30}}, {60, 15}, {2, 2, 60, 15}},
        {"passing the right edge", {{370, 100}, {383, 120}}, {60, 15}, {322, 85, 60, 15}},
        {"below the bottom edge", {{100, 300}}, {60, 15}, {100, 199, 60, 15}},
        {"wider than the preview", {{200, 100}}, {500, 15}, {2, 85, 380, 15}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_outline_text(c.points, {384, 216}, c.text), c.expected) << c.name;
}

TEST(FrameLoopTest, OutlinesAreDrawnMirrored) {
    cv::Mat frame = cv::Mat::zeros(1080, 1920, CV_8UC3);
    FakeClock clock;
    const TimePoint now = clock.now();
    const std::vector<ActiveDetection> entries = {
        {{{0, 100}, {200, 100}, {200, 300}, {0, 300}}, now, "ABC"},
        {{{500, 500}, {600, 500}, {600, 600}, {500, 600}}, now - std::chrono::seconds(2), "OLD"},
    };
    const std::vector<bool> expired = draw_active_detections(frame, entries, now, 1.0);
    EXPECT_EQ(expired, std::vector<bool>({false, true}));

    // x = 200 lands at w - 200 = 1720 (the 3-wide line covers 1718..1722, not 1717); x = 0 lands
    // at w, just off the frame.
    EXPECT_TRUE(is_green(frame, 1722, 200));
    EXPECT_FALSE(is_green(frame, 1717, 200));
    EXPECT_TRUE(is_green(frame, 1919, 200));
    EXPECT_TRUE(is_green(frame, 1900, 300));
    EXPECT_FALSE(is_green(frame, 200, 200)) << "drawn unmirrored";
    EXPECT_FALSE(is_green(frame, 1920 - 550, 500)) << "expired entry drawn";
}

// Age against the display duration as typed, through the real entry and preview.
TEST(FrameLoopTest, OutlinesExpireAfterTheDisplayDuration) {
    struct Case {
        const char* duration;
        double age;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {"1.0", 1.0, true},       {"1.0", 1.000001, false}, {"abc", 1.0, true},
        {"abc", 1.5, false},      {"0", 0.001, false},      {"-1", 0.0, false},
        {"inf", 3600, true},      {"nan", 3600, true},      {" 2.5 ", 2.5, true},
        {"１.５", 1.2, true},     {"1,5", 1.2, false},      {"1e400", 3600, true},
        {"1e-400", 0.001, false},
    };
    for (const Case& c : cases) {
        WindowRig rig;
        rig.camera->steady_frame = cv::Mat::zeros(480, 640, CV_8UC3);
        rig.left().display_duration_entry->setText(QString::fromUtf8(c.duration));
        rig.start();
        rig.app->pipeline().judge.registry._draw_bbox(SQUARE_640, std::string("X"));
        rig.clock->advance(c.age);
        EXPECT_EQ(has_green(rig.next_preview()), c.drawn) << c.duration << " at " << c.age;
        EXPECT_EQ(rig.app->pipeline().judge.registry.active_detections().size(), c.drawn ? 1u : 0u)
            << c.duration << " at " << c.age;
    }
}

// An entry that cannot be drawn ends the drawing pass only: the picture is still shown, the
// loop goes on, later entries wait, and expiry (which does not touch the polygon) clears it.
TEST(FrameLoopTest, AnOutlineThatCannotBeDrawnIsContained) {
    WindowRig rig;
    rig.camera->steady_frame = cv::Mat::zeros(480, 640, CV_8UC3);
    rig.start();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rig.app->pipeline().judge.registry._draw_bbox(Polygon{{nan, 0}, {10, 0}, {10, 10}},
                                            std::string("bad"));
    rig.app->pipeline().judge.registry._draw_bbox(SQUARE_640, std::string("good"));

    EXPECT_FALSE(has_green(rig.next_preview()));
    EXPECT_EQ(rig.app->pipeline().judge.registry.active_detections().size(), 2u);
    EXPECT_TRUE(rig.run_armed_step());
    EXPECT_TRUE(rig.app->is_scanning());
    EXPECT_TRUE(rig.boxes->shown.empty());

    rig.clock->advance(1.5);
    rig.next_preview();
    EXPECT_TRUE(rig.app->pipeline().judge.registry.active_detections().empty());
}

// A failure to set up decoding stops scanning and says so, rather than leaving a preview under
// buttons that claim it is still decoding.
TEST(FrameLoopTest, AFailureInAStepStopsScanningAndTellsTheUser) {
    WindowRig rig;
    rig.detector_creation_throws = true;
    rig.start();

    EXPECT_FALSE(rig.app->is_scanning());
    EXPECT_FALSE(rig.app->is_capturing());
    EXPECT_TRUE(wait_until([&] { return rig.camera->releases == 1; }));
    EXPECT_TRUE(rig.left().start_button->isEnabled());
    EXPECT_FALSE(rig.left().stop_button->isEnabled());
    EXPECT_TRUE(rig.left().camera_label->pixmap().isNull());
    EXPECT_FALSE(rig.app->frame_timer().isActive());
    ASSERT_EQ(rig.boxes->shown.size(), 1u);
    EXPECT_EQ(rig.boxes->shown[0].kind, "error");
    EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("エラー"));
    EXPECT_EQ(rig.boxes->shown[0].text,
              QStringLiteral("スキャン中にエラーが発生したため停止しました: no detector today"));

    // Scanning can start again.
    rig.detector_creation_throws = false;
    rig.start();
    EXPECT_TRUE(rig.app->is_scanning());
}

}  // namespace
}  // namespace quorvel::testing
