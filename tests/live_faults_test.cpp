// The live loop where it used to fail: a step outliving its run, reads in flight at close,
// frames and cameras that make OpenCV throw, and the pace while nothing is in view.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <future>

#include "window_rig.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Holds the adapter's engine half until released, from the stepper thread.
struct Latch {
    std::promise<void> released;
    std::shared_future<void> opened = released.get_future().share();
    std::atomic<bool> waiting{false};
    void wait() {
        waiting = true;
        opened.wait();
    }
};

RawResult qr_read(const std::string& data) {
    RawResult read;
    read.data = data;
    read.type_name = "QR Code";
    read.polygon = SQUARE_640;
    return read;
}

TEST(LiveFaults, AFailedStepOfAnEarlierRunLeavesTheNewRunScanning) {
    WindowRig rig;
    rig.start();
    Latch latch;
    bool fail_acceptance = true;
    rig.on_engine_half = [&] { latch.wait(); };
    rig.on_acceptance_half = [&] {
        if (std::exchange(fail_acceptance, false)) throw std::runtime_error("stale step");
    };
    rig.queued_reads.push_back({qr_read("OLD")});
    rig.app->update_camera();
    ASSERT_TRUE(wait_until([&] { return latch.waiting.load(); }));

    rig.stop();
    rig.left().start_button->click();
    ASSERT_TRUE(rig.app->is_scanning());
    rig.on_engine_half = nullptr;
    latch.released.set_value();
    // The stale step ends and fails; the new run takes its first step after it.
    const auto before = rig.app->stepper().steps_ended();
    ASSERT_TRUE(wait_until([&] { return rig.app->stepper().steps_ended() >= before + 2; }));
    EXPECT_TRUE(rig.app->is_scanning());
    EXPECT_TRUE(rig.boxes->shown.empty());
}

TEST(LiveFaults, ReadsInFlightWhenTheWindowClosesReachTheHistoryAndTheLog) {
    WindowRig rig;
    rig.start();
    Latch latch;
    rig.on_engine_half = [&] { latch.wait(); };
    rig.queued_reads.push_back({qr_read("IN FLIGHT")});
    rig.app->update_camera();
    ASSERT_TRUE(wait_until([&] { return latch.waiting.load(); }));

    std::thread engine([&] {
        std::this_thread::sleep_for(300ms);
        latch.released.set_value();
    });
    rig.app->on_closing();
    engine.join();
    ASSERT_EQ(rig.right().sheet->rowCount(), 1);
    EXPECT_EQ(rig.right().sheet->item(0, 1)->text(), QStringLiteral("IN FLIGHT"));
}

TEST(LiveFaults, AFrameOfAnUnusualFormatIsRefusedInWordsNotByEndingTheProgram) {
    WindowRig rig;
    // Two channels: what a camera gives when its pixels were left packed.
    rig.camera->steady_frame = cv::Mat(480, 640, CV_8UC2, cv::Scalar(10, 200));
    rig.start();
    ASSERT_TRUE(wait_until([&] { return !rig.app->is_scanning(); }));
    EXPECT_EQ(rig.app->pictures_shown(), 0u);
    ASSERT_EQ(rig.boxes->shown.size(), 1u);
    EXPECT_TRUE(rig.boxes->shown[0].text.startsWith(
        QStringLiteral("スキャン中にエラーが発生したため停止しました: ")));
}

TEST(LiveFaults, ACameraThatThrowsWhenOpenedAgainIsTriedAgain) {
    std::atomic<int> opens{0};
    auto script = std::make_shared<CameraScript>();
    script->steady_frame = make_frame(640, 480);
    WindowRig rig([&](AppServices& services) {
        services.camera_factory = [&opens, script]() -> std::unique_ptr<Camera> {
            if (++opens > 2) throw std::runtime_error("the driver gave up");
            return std::make_unique<ScriptedCamera>(script);
        };
    });
    rig.start();
    ASSERT_TRUE(rig.app->is_scanning());
    script->change([](CameraScript& s) { s.reads = {CameraRead::throws()}; });
    ASSERT_TRUE(wait_until([&] { return opens > 4; }));
    EXPECT_TRUE(rig.app->is_scanning());
    EXPECT_EQ(rig.app->status_line().text(), LOST_LINE);
}

// A stream address that answers only when the test says so.
class AnsweringLate final : public Camera {
  public:
    AnsweringLate(std::shared_ptr<CameraScript> script, std::shared_future<void> answer)
        : inner_(std::move(script)), answer_(std::move(answer)) {}
    bool open(int index, int api) override { return inner_.open(index, api); }
    bool open(const std::string& where, int api) override {
        answer_.wait();
        return inner_.open(where, api);
    }
    bool isOpened() const override { return inner_.isOpened(); }
    bool set(int property, double value) override { return inner_.set(property, value); }
    double get(int property) const override { return inner_.get(property); }
    bool read(cv::Mat& frame) override { return inner_.read(frame); }
    void release() override { inner_.release(); }

  private:
    ScriptedCamera inner_;
    std::shared_future<void> answer_;
};

TEST(LiveFaults, AStreamThatDoesNotAnswerLeavesTheWindowFreeAndStopGivesUp) {
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    auto script = std::make_shared<CameraScript>();
    script->steady_frame = make_frame(640, 480);
    WindowRig rig([&](AppServices& services) {
        services.camera_factory = [script, answered] {
            return std::make_unique<AnsweringLate>(script, answered);
        };
    });
    rig.left().camera_id_entry->setText(QStringLiteral("rtsp://cam/slow"));
    rig.left().start_button->click();
    // Back at once, saying what it does, with Stop as the way out.
    EXPECT_TRUE(rig.app->status_line().text().startsWith(QStringLiteral("ストリームに接続しています")));
    EXPECT_FALSE(rig.left().start_button->isEnabled());
    EXPECT_TRUE(rig.left().stop_button->isEnabled());

    rig.stop();
    EXPECT_TRUE(rig.left().start_button->isEnabled());
    EXPECT_TRUE(rig.app->status_line().text().isEmpty());
    answer.set_value();
    // The late answer is released, and scanning does not start by itself.
    ASSERT_TRUE(wait_until([&] { return script->releases.load() == 1; }));
    wait_until([] { return false; }, 200ms);
    EXPECT_FALSE(rig.app->is_scanning());
    EXPECT_TRUE(rig.boxes->shown.empty());

    // An address that answers is scanned as before.
    rig.start();
    EXPECT_TRUE(rig.app->is_scanning());
    EXPECT_GE(rig.app->stepper().steps_ended(), 1u);
}

TEST(LiveFaults, ACodeThatAppearsWhileTheLoopIdlesIsPublished) {
    WindowRig rig([](AppServices& services) { services.paced = true; });
    const cv::Mat empty = make_frame(640, 480);
    cv::Mat with_code = empty.clone();
    place_symbol(with_code, render_symbol(Symbology::QRCode, "APPEARS", 4), {320, 240});
    rig.camera->steady_frame = empty;
    rig.start();

    // Nothing in view: once the first step has looked, the loop waits for the background pace.
    rig.clock->advance(0.5);
    const auto idle_steps = rig.app->stepper().steps_ended();
    wait_until([] { return false; }, 400ms);
    EXPECT_EQ(rig.app->stepper().steps_ended(), idle_steps);
    EXPECT_FALSE(rig.app->live_loop().pace().full_pace(rig.clock->now()));

    // The code comes: a step follows at once, without the background pace's wait.
    rig.queued_reads.push_back({qr_read("APPEARS")});
    rig.camera->change([&](CameraScript& s) { s.steady_frame = with_code; });
    ASSERT_TRUE(wait_until([&] { return rig.right().sheet->rowCount() >= 1; }, 3s));
    EXPECT_EQ(rig.right().sheet->item(0, 1)->text(), QStringLiteral("APPEARS"));
}

}  // namespace
}  // namespace quorvel::testing
