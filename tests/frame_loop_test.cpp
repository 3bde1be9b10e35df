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
    // The step armed before the stop runs, finds scanning off and ends the chain.
    EXPECT_TRUE(rig.run_armed_step());
    EXPECT_FALSE(rig.app->frame_timer().isActive());

    rig.start();
    EXPECT_EQ(rig.decoded_frame_counts, std::vector<long long>({1, 2, 3, 4}));
    EXPECT_EQ(rig.detector_creations, 1);
    EXPECT_EQ(rig.app->pipeline().frame_count, 4);
}

TEST(FrameLoopTest, FailedReadsKeepTheLoopAndThePicture) {
    WindowRig rig;
    rig.camera->reads = {CameraRead::of(make_frame(640, 480, 1)), CameraRead::fail(),
                         CameraRead::fail(), CameraRead::of(make_frame(640, 480, 2))};
    rig.start();
    const qint64 first_picture = rig.left().camera_label->pixmap().cacheKey();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(rig.run_armed_step()) << "failed read " << i;
        EXPECT_TRUE(rig.app->frame_timer().isActive());
        EXPECT_EQ(rig.left().camera_label->pixmap().cacheKey(), first_picture);
        EXPECT_EQ(rig.app->pipeline().frame_count, 1);
    }
    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_NE(rig.left().camera_label->pixmap().cacheKey(), first_picture);
    EXPECT_EQ(rig.app->pipeline().frame_count, 2);
    EXPECT_TRUE(rig.boxes->shown.empty());
}

// The real timer: one step every 100 ms after the previous one, and a restart while a step is
// armed does not start a second chain (two chains would read twice as often).
TEST(FrameLoopTest, TheTimerRunsOneChainAtTheFrameInterval) {
    WindowRig rig;
    auto run_until_reads = [&](int reads) {
        QElapsedTimer deadline;
        deadline.start();
        while (rig.camera->reads_done < reads && deadline.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return rig.camera->reads_done >= reads;
    };
    rig.start();
    ASSERT_TRUE(run_until_reads(2));
    rig.stop();
    rig.start();  // the first chain's step is still armed
    const int reads_at_restart = rig.camera->reads_done;
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(run_until_reads(reads_at_restart + 3));
    EXPECT_GE(elapsed.elapsed(), 3 * BarcodeScannerApp::FRAME_INTERVAL_MS - 10);
    rig.stop();
}

TEST(FrameLoopTest, DetectionAreaLabelNamesTheCameraSizeAndThePreviewIsMirroredAndScaled) {
    const cv::Mat frame = make_frame(640, 480, 3);
    const cv::Mat processed = _preprocess_frame(frame);
    EXPECT_EQ(detection_area_text(processed), "Detection Area: 640x480");

    cv::Mat expected = frame.clone();
    int baseline = 0;
    const cv::Size size =
        cv::getTextSize("Detection Area: 640x480", cv::FONT_HERSHEY_SIMPLEX, 0.6, 2, &baseline);
    cv::rectangle(expected, {10, 10}, {20 + size.width, 20 + size.height}, {0, 0, 0}, cv::FILLED);
    cv::putText(expected, "Detection Area: 640x480", {15, 12 + size.height},
                cv::FONT_HERSHEY_SIMPLEX, 0.6, {0, 255, 255}, 2);
    const cv::Mat labelled = _draw_detection_area(frame.clone(), processed);
    EXPECT_EQ(cv::norm(labelled, expected, cv::NORM_INF), 0.0);

    WindowRig rig;
    rig.camera->steady_frame = frame;
    rig.start();
    const QImage shown = rig.preview().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(shown.size(), QSize(384, 216));
    EXPECT_EQ(shown, to_preview_image(mirror_frame(expected), {384, 216}));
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
        EXPECT_EQ(rig.decoded_frame_counts, std::vector<long long>({1, 2}));
        previews.push_back(rig.preview().convertToFormat(QImage::Format_RGB888));
    }
    EXPECT_EQ(previews[1], previews[0]);
}

TEST(FrameLoopTest, OutlineTextIsKeptInsideTheFrame) {
    struct Case {
        const char* name;
        std::vector<cv::Point> mirrored;
        int width;
        cv::Size text;
        cv::Point expected;
    };
    const std::vector<Case> cases = {
        {"inside", {{500, 300}, {700, 300}, {700, 500}, {500, 500}}, 1920, {80, 30}, {500, 300}},
        {"left and top edge", {{3, 0}, {50, 0}, {50, 20}, {3, 20}}, 1920, {80, 30}, {10, 40}},
        {"past w - 10", {{1915, 200}, {1920, 200}, {1920, 260}}, 1920, {4, 30}, {1910, 200}},
        {"text passing the right edge",
         {{1900, 200}, {1920, 200}, {1920, 260}},
         1920,
         {80, 30},
         {1830, 200}},
        {"text wider than the frame", {{20, 50}, {60, 50}, {60, 90}}, 100, {150, 30}, {-60, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_outline_text(c.mirrored, c.width, c.text), c.expected) << c.name;
}

TEST(FrameLoopTest, OutlinesAreDrawnMirroredWithTheirText) {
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

    // The text sits on its black box just above the outline's top left corner.
    int baseline = 0;
    const cv::Size text = cv::getTextSize("ABC", cv::FONT_HERSHEY_SIMPLEX, 1.2, 3, &baseline);
    const cv::Rect box(1720, 100 - text.height - 10, text.width, text.height + baseline);
    EXPECT_GT(cv::countNonZero(cv::Mat(frame(box)).reshape(1)), 0);
    cv::Mat green_in_box;
    cv::inRange(frame(box), cv::Scalar(0, 255, 0), cv::Scalar(0, 255, 0), green_in_box);
    EXPECT_GT(cv::countNonZero(green_in_box), 20);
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
        rig.app->pipeline().registry._draw_bbox(SQUARE_640, std::string("X"));
        rig.clock->advance(c.age);
        ASSERT_TRUE(rig.run_armed_step());
        EXPECT_EQ(has_green(rig.preview()), c.drawn) << c.duration << " at " << c.age;
        EXPECT_EQ(rig.app->pipeline().registry.active_detections().size(), c.drawn ? 1u : 0u)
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
    rig.app->pipeline().registry._draw_bbox(Polygon{{nan, 0}, {10, 0}, {10, 10}},
                                            std::string("bad"));
    rig.app->pipeline().registry._draw_bbox(SQUARE_640, std::string("good"));
    const qint64 before = rig.left().camera_label->pixmap().cacheKey();

    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_NE(rig.left().camera_label->pixmap().cacheKey(), before);
    EXPECT_FALSE(has_green(rig.preview()));
    EXPECT_EQ(rig.app->pipeline().registry.active_detections().size(), 2u);
    EXPECT_TRUE(rig.app->is_scanning());
    EXPECT_TRUE(rig.app->frame_timer().isActive());
    EXPECT_TRUE(rig.boxes->shown.empty());

    rig.clock->advance(1.5);
    ASSERT_TRUE(rig.run_armed_step());
    EXPECT_TRUE(rig.app->pipeline().registry.active_detections().empty());
}

// Anywhere else in a step a failure stops scanning and says so, rather than leaving a frozen
// preview under buttons that claim it is still scanning.
TEST(FrameLoopTest, AFailureInAStepStopsScanningAndTellsTheUser) {
    struct Case {
        const char* name;
        std::function<void(WindowRig&)> arrange;
        int steps_after_start;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"camera read throws",
         [](WindowRig& rig) {
             rig.camera->reads = {CameraRead::of(make_frame(640, 480)), CameraRead::throws()};
         },
         1, "camera unplugged"},
        {"detector creation throws", [](WindowRig& rig) { rig.detector_creation_throws = true; }, 0,
         "no detector today"},
    };
    for (const Case& c : cases) {
        WindowRig rig;
        c.arrange(rig);
        rig.start();
        for (int i = 0; i < c.steps_after_start; ++i) ASSERT_TRUE(rig.run_armed_step()) << c.name;

        EXPECT_FALSE(rig.app->is_scanning()) << c.name;
        EXPECT_EQ(rig.app->cap(), nullptr) << c.name;
        EXPECT_EQ(rig.camera->releases, 1) << c.name;
        EXPECT_TRUE(rig.left().start_button->isEnabled()) << c.name;
        EXPECT_FALSE(rig.left().stop_button->isEnabled()) << c.name;
        EXPECT_TRUE(rig.left().camera_label->pixmap().isNull()) << c.name;
        EXPECT_FALSE(rig.app->frame_timer().isActive()) << c.name;
        ASSERT_EQ(rig.boxes->shown.size(), 1u) << c.name;
        EXPECT_EQ(rig.boxes->shown[0].kind, "error");
        EXPECT_EQ(rig.boxes->shown[0].title, QStringLiteral("エラー"));
        EXPECT_EQ(rig.boxes->shown[0].text,
                  QStringLiteral("スキャン中にエラーが発生したため停止しました: ") +
                      QString::fromUtf8(c.failure));

        // Scanning can start again.
        rig.detector_creation_throws = false;
        rig.start();
        EXPECT_TRUE(rig.app->is_scanning()) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::testing
