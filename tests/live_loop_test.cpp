// The live loop of the window: a clip played as the camera, a camera that vanishes and comes
// back, and Stop while a camera read hangs.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <atomic>
#include <chrono>
#include <opencv2/videoio.hpp>
#include <optional>
#include <thread>

#include "decode/engine_flags.h"
#if QUORVEL_HAVE_ZXING
#include "decode/zxing_adapter.h"
#endif
#include "live/pace.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// A 30 fps clip: one second without a code, every frame different, then four seconds of a QR
// code, enough for a first step on a crowded machine before the clip ends.
void write_clip(const std::string& path, const std::string& payload) {
    constexpr double FPS = 30;
    const cv::Size size(640, 360);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), FPS, size);
    ASSERT_TRUE(writer.isOpened());
    const cv::Mat symbol = render_symbol(Symbology::QRCode, payload, 5);
    for (int i = 0; i < 150; ++i) {
        cv::Mat frame = make_frame(size.width, size.height, 100 + i);
        if (i >= FPS) place_symbol(frame, symbol, {320.f + (i % 5), 180.f});
        writer.write(frame);
    }
}

TEST(LiveLoopTest, AClipPlaysAsTheCameraItsCodeIsPublishedOnceAndThePreviewNeverWaits) {
    TempDir dir;
    const std::string clip = (dir / "clip.avi").string();
    write_clip(clip, "Quorvel live");
    WindowRig rig([](AppServices& s) {
        s.flags = probe_engines();
        s.camera_factory = make_video_capture_camera;
    });
    if (!rig.app->pipeline().flags().ZXING_AVAILABLE || !rig.app->pipeline().flags().ZBAR_AVAILABLE)
        GTEST_SKIP() << "needs ZXing-C++ and ZBar";
#if QUORVEL_HAVE_ZXING
    // Only the steps read here (quick looks have a test of their own).
    adapter_of(rig.app->pipeline().adapters(), AdapterId::ZXing).read = [](const FrameInput& in) {
        return in.quick_look ? EngineOutcome{} : read_with_zxing(in);
    };
#endif
    // ZBar holds its answer back for a second on every frame.
    std::atomic<bool> holding{false};
    adapter_of(rig.app->pipeline().adapters(), AdapterId::ZBar).read = [&](const FrameInput&) {
        holding = true;
        std::this_thread::sleep_for(1s);
        holding = false;
        return EngineOutcome{};
    };
    // Whether ZBar was still holding its answer when the row came.
    std::optional<bool> row_while_holding;
    QObject::connect(rig.right().sheet->model(), &QAbstractItemModel::rowsInserted,
                     rig.right().sheet, [&] {
                         if (!row_while_holding) row_while_holding = holding.load();
                     });
    rig.left().camera_id_entry->setText(QString::fromStdString(clip));
    rig.start();
    ASSERT_TRUE(rig.app->is_scanning());

    // While ZBar holds a step, the preview shows the clip as it plays.
    ASSERT_TRUE(wait_until([&] { return holding.load(); }));
    const auto pictures_before = rig.app->pictures_shown();
    ASSERT_TRUE(wait_until([&] { return !holding.load(); }));
    // A loop in lock-step with the engines would show one picture at most; a crowded machine
    // may keep the capture thread from a few of the clip's 30.
    EXPECT_GE(rig.app->pictures_shown() - pictures_before, 5u)
        << "pictures shown during a held second of a 30 fps clip";

    // The code is read by ZXing-C++ ahead of ZBar's answer, and shown once.
    ASSERT_TRUE(wait_until([&] { return !rig.app->is_scanning(); }));
    EXPECT_EQ(row_while_holding, std::optional<bool>(true))
        << "the read waited for the slowest engine";
    ASSERT_EQ(rig.right().sheet->rowCount(), 1);
    EXPECT_EQ(rig.right().sheet->item(0, 1)->text(), QStringLiteral("Quorvel live"));
    EXPECT_EQ(rig.right().sheet->item(0, 2)->text(), QStringLiteral("QR Code"));

    // At the end of the clip scanning stops by itself and says why.
    EXPECT_TRUE(rig.left().start_button->isEnabled());
    EXPECT_EQ(rig.app->status_line().text(),
              QStringLiteral("動画ファイルの最後まで再生したため、スキャンを停止しました。"));
    EXPECT_TRUE(rig.boxes->shown.empty());
}

#if QUORVEL_HAVE_ZXING
TEST(LiveLoopTest, AQuickLookPublishesTheCodeWhileTheStepsOwnReadOfItIsStillRunning) {
    TempDir dir;
    const std::string clip = (dir / "clip.avi").string();
    write_clip(clip, "Quorvel quick");
    WindowRig rig([](AppServices& s) {
        s.flags = probe_engines();
        s.camera_factory = make_video_capture_camera;
    });
    if (!rig.app->pipeline().flags().ZXING_AVAILABLE) GTEST_SKIP() << "needs ZXing-C++";
    // A step's ZXing-C++ read outlasts the clip; quick looks read as the engine does.
    std::atomic<bool> step_reading{false};
    adapter_of(rig.app->pipeline().adapters(), AdapterId::ZXing).read = [&](const FrameInput& in) {
        if (!in.quick_look) {
            step_reading = true;
            std::this_thread::sleep_for(3s);
            step_reading = false;
        }
        return read_with_zxing(in);
    };
    std::optional<bool> row_while_step_reading;
    QObject::connect(rig.right().sheet->model(), &QAbstractItemModel::rowsInserted,
                     rig.right().sheet, [&] {
                         if (!row_while_step_reading) row_while_step_reading = step_reading.load();
                     });
    rig.left().camera_id_entry->setText(QString::fromStdString(clip));
    rig.start();
    ASSERT_TRUE(wait_until([&] { return !rig.app->is_scanning(); }));
    EXPECT_GT(rig.app->quick_looker().looks_ended(), 10u);
    EXPECT_EQ(row_while_step_reading, std::optional<bool>(true));
    // Published once: the step's own read of it, when it comes, is a repeat.
    ASSERT_TRUE(wait_until([&] { return !step_reading.load(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.right().sheet->rowCount(), 1);
    EXPECT_EQ(rig.right().sheet->item(0, 1)->text(), QStringLiteral("Quorvel quick"));
    EXPECT_EQ(rig.right().sheet->item(0, 2)->text(), QStringLiteral("QR Code"));
}
#endif

// The window's background pace with its quick reads, on the fake clock: a picture that changes
// with nothing code-like in view gets only the quick look; a code in view that the look leaves
// unread gets a full step after it, once the last one is a retry period ago.
TEST(LiveLoopTest, TheBackgroundLooksCheaplyAndStepsInFullOnlyForACodeLeftUnread) {
    WindowRig rig([](AppServices& s) {
        s.paced = true;
        s.flags.ZXING_AVAILABLE = true;  // the quick looks' engine
    });
    // No read of any step or look: every code stays unread.
    adapter_of(rig.app->pipeline().adapters(), AdapterId::ZXing).read = [](const FrameInput&) {
        return EngineOutcome{};
    };
    const auto steps = [&] { return rig.app->stepper().steps_ended(); };
    const auto looks = [&] { return rig.app->quick_looker().looks_ended(); };
    const Pace& pace = rig.app->live_loop().pace();
    // The left of the picture darkened, away from where the code goes: a change, nothing
    // code-like.
    const auto shaded = [](cv::Mat frame) {
        frame(cv::Rect(0, 0, 200, frame.rows)) *= 0.6;
        return frame;
    };
    // The loop idles once the start's full pace is over and the step under way has ended.
    const auto idle = [&] {
        rig.clock->advance(Pace::FULL_PACE_LINGER + 0.5);
        ASSERT_TRUE(wait_until([&] { return !rig.app->stepper().busy(); }));
        ASSERT_FALSE(pace.step_due(rig.clock->now()));
    };
    const cv::Mat empty = make_frame(640, 480);
    rig.camera->steady_frame = empty;
    rig.start();
    idle();

    const auto steps_before_look = steps(), looks_before = looks();
    rig.camera->change([&](CameraScript& c) { c.steady_frame = shaded(empty.clone()); });
    rig.clock->advance(Pace::BACKGROUND_PERIOD);
    ASSERT_TRUE(wait_until([&] { return looks() > looks_before; }));
    wait_until([] { return false; }, 400ms);
    EXPECT_EQ(steps(), steps_before_look) << "a full step on a picture with nothing code-like";
    EXPECT_FALSE(pace.full_step_wanted());

    // A code comes: news, so steps at once; none reads it.
    cv::Mat with_code = empty.clone();
    place_symbol(with_code, render_symbol(Symbology::QRCode, "UNREAD", 5), {460, 240});
    rig.camera->change([&](CameraScript& c) { c.steady_frame = with_code; });
    ASSERT_TRUE(wait_until([&] { return steps() > steps_before_look; }));
    idle();
    // Something else changes beside it, long after: the background's look reads nothing, and
    // the code's cells stay unexplained, so a full step follows.
    const auto steps_before = steps(), looks_before_code = looks();
    rig.camera->change([&](CameraScript& c) { c.steady_frame = shaded(with_code.clone()); });
    rig.clock->advance(Pace::UNREAD_RETRY_PERIOD);
    ASSERT_TRUE(wait_until([&] { return looks() > looks_before_code; }));
    EXPECT_TRUE(wait_until([&] { return steps() > steps_before; }))
        << "no full step for a code the quick look left unread";
    EXPECT_EQ(rig.right().sheet->rowCount(), 0);
    rig.stop();
}

TEST(LiveLoopTest, ACameraThatVanishesIsSaidAndFoundAgainWithoutAReadPublishedTwice) {
    WindowRig rig;
    RawResult read;
    read.data = "ABC";
    read.type_name = "QR Code";
    for (int i = 0; i < 200; ++i) rig.queued_reads.push_back({read});
    rig.start();
    ASSERT_EQ(rig.right().sheet->rowCount(), 1);
    const QLabel& status = rig.app->status_line();

    // Unplugged: reads throw and opens fail.
    rig.camera->change([](CameraScript& s) {
        s.reads = {CameraRead::throws()};
        s.opens_fail = true;
    });
    ASSERT_TRUE(wait_until([&] { return status.text() == LOST_LINE; }));
    EXPECT_TRUE(rig.app->is_scanning());
    EXPECT_FALSE(rig.left().start_button->isEnabled());
    const auto steps_while_lost = rig.app->stepper().steps_ended();

    // Plugged in again: the line clears and decoding goes on by itself.
    rig.camera->change([](CameraScript& s) { s.opens_fail = false; });
    ASSERT_TRUE(wait_until([&] { return status.text().isEmpty(); }));
    ASSERT_TRUE(
        wait_until([&] { return rig.app->stepper().steps_ended() > steps_while_lost + 2; }));
    EXPECT_TRUE(rig.app->is_scanning());
    EXPECT_EQ(rig.right().sheet->rowCount(), 1) << "the code still in view was published again";
    EXPECT_TRUE(rig.boxes->shown.empty());

    // Stop ends the retries.
    rig.camera->change([](CameraScript& s) {
        s.reads = {CameraRead::throws()};
        s.opens_fail = true;
    });
    ASSERT_TRUE(wait_until([&] { return status.text() == LOST_LINE; }));
    rig.stop();
    EXPECT_FALSE(rig.camera->opened_again_within(300ms));
    EXPECT_NE(status.text(), LOST_LINE) << "the line about reconnecting outlived the reconnecting";
}

TEST(LiveLoopTest, StopWhileACameraReadHangsResetsAtOnceAndTheCameraIsReleased) {
    WindowRig rig;
    rig.start();
    rig.camera->change([](CameraScript& s) { s.reads = {CameraRead::block()}; });
    ASSERT_TRUE(wait_until([&] { return rig.camera->blocked_now.load(); }));

    // Were Stop to wait for the read, it would never come back: nothing unblocks it but us.
    rig.stop();
    EXPECT_TRUE(rig.camera->blocked_now);
    EXPECT_FALSE(rig.app->is_scanning());
    EXPECT_FALSE(rig.app->is_capturing());
    EXPECT_TRUE(rig.left().start_button->isEnabled());
    EXPECT_FALSE(rig.left().stop_button->isEnabled());
    EXPECT_TRUE(rig.left().camera_label->pixmap().isNull());

    // Scanning starts again at once on a new camera; the hung one is released when its read
    // returns.
    rig.start();
    EXPECT_TRUE(rig.app->is_scanning());
    rig.camera->unblock();
    EXPECT_TRUE(wait_until([&] { return rig.camera->releases == 1; }));
    rig.stop();
}

}  // namespace
}  // namespace quorvel::testing
