// The capture thread: a blocked read does not hold up stop, a lost camera is opened again until
// it delivers, and a video file is played at its own rate and then ends.

#include "capture/capture_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/scripted_camera.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// What the listener heard, with the frames' arrival times.
struct Heard {
    // Guards events, which the listener appends to while the test thread is polling.
    std::mutex mutex;
    std::vector<CaptureEvent> events;

    // The callback keeps a plain pointer to this object, so Heard has to outlive the capture that
    // calls it.
    CaptureThread::Listener listener() {
        return [this](CaptureEvent e) {
            std::lock_guard lock(mutex);
            events.push_back(e);
        };
    }
    // Returns a copy, so callers can index and count events without holding the lock while more
    // arrive.
    std::vector<CaptureEvent> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
    int count(CaptureEvent e) {
        const auto all = snapshot();
        return static_cast<int>(std::count(all.begin(), all.end(), e));
    }
};

// Checks done about every 2 ms and gives up once the timeout has passed. The condition is tested
// before the deadline, so one that already holds costs no sleep. It runs without a lock; whatever
// it reads must be atomic or locked by itself.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The tests declare the rig before the capture, so it is destroyed after it. That order matters,
// because the reopening callback and the listener both point into the rig.
struct CaptureRig {
    std::shared_ptr<CameraScript> script = std::make_shared<CameraScript>();
    // Captures the shared pointer by value, so the cameras it makes follow one script and keep it
    // alive. The member script must be declared first, since this initializer copies it.
    CameraFactory factory = [s = script] { return std::make_unique<ScriptedCamera>(s); };
    CameraSource source{CameraSource::Kind::Number, 0, {}};
    Heard heard;

    CaptureRig() { script->steady_frame = cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90)); }

    // The first open happens here, on the calling thread; the callback serves later reopenings.
    // The short times let a loss and several retries fit into a fraction of a second.
    std::unique_ptr<CaptureThread> start(bool is_file = false) {
        CaptureTiming timing;
        timing.lost_after = 60ms;
        timing.reopen_every = 40ms;
        return std::make_unique<CaptureThread>(
            open_camera_source(factory, source), is_file,
            [this] { return open_camera_source(factory, source); }, heard.listener(), timing);
    }
};

TEST(CaptureThreadTest, StopDoesNotWaitForABlockedReadAndTheCameraIsReleasedWhenItReturns) {
    CaptureRig rig;
    // The listed reads are used up before steady_frame comes into play: one good frame, then a
    // read that hangs.
    rig.script->reads = {CameraRead::of(rig.script->steady_frame.clone()), CameraRead::block()};
    auto capture = rig.start();
    ASSERT_TRUE(eventually([&] { return rig.script->blocked_now.load(); }));
    const auto frames_before_stop = rig.heard.count(CaptureEvent::Frame);
    EXPECT_EQ(frames_before_stop, 1);
    EXPECT_EQ(capture->newest().sequence, 1u);

    capture->stop();
    // Still blocked after stop has returned proves that stop did not wait. The camera cannot have
    // been released yet, as a read is still inside it.
    EXPECT_TRUE(rig.script->blocked_now) << "stop waited for the read";
    EXPECT_EQ(rig.script->releases, 0);
    // The capture object goes away while the read hangs, so the release awaited below has to work
    // without it.
    capture.reset();

    rig.script->unblock();
    EXPECT_TRUE(eventually([&] { return rig.script->releases == 1; }));
    EXPECT_EQ(rig.heard.snapshot().size(), 1u) << "the listener heard from a stopped capture";
}

TEST(CaptureThreadTest, ALostCameraIsSaidAndOpenedAgainUntilItDelivers) {
    struct Case {
        const char* name;
        CameraRead failure;
    };
    for (const Case& c :
         {Case{"read throws", CameraRead::throws()}, Case{"reads fail", CameraRead::fail()}}) {
        CaptureRig rig;
        rig.script->change([&](CameraScript& s) {
            s.reads = {CameraRead::of(s.steady_frame.clone()), c.failure};
            s.steady_frame = cv::Mat();  // then every read fails
        });
        auto capture = rig.start();
        // Opened once by the caller; from now on it cannot be opened.
        rig.script->change([](CameraScript& s) { s.opens_fail = true; });
        ASSERT_TRUE(eventually([&] { return rig.heard.count(CaptureEvent::Lost) == 1; })) << c.name;
        // Checked without waiting, so the camera must already be released by the time Lost is
        // heard.
        EXPECT_EQ(rig.script->releases, 1) << c.name;
        // The first open accounts for two entries, one per back-end. Five entries therefore mean
        // at least three from retries, which at two per attempt is a second retry under way.
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(rig.script->mutex);
            return rig.script->opens.size() >= 5;  // the first open (two back-ends), then retries
        })) << c.name;

        rig.script->change([](CameraScript& s) {
            s.opens_fail = false;
            s.steady_frame = cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90));
        });
        // One frame dates from before the loss, so a count of three means at least two from the
        // reopened camera.
        ASSERT_TRUE(eventually([&] { return rig.heard.count(CaptureEvent::Frame) >= 3; }))
            << c.name;
        const std::vector<CaptureEvent> events = rig.heard.snapshot();
        EXPECT_EQ(events[0], CaptureEvent::Frame) << c.name;
        EXPECT_EQ(events[1], CaptureEvent::Lost) << c.name;
        // Back comes before the first new frame. Lost is still counted once, so failed reopenings
        // are not announced as further losses.
        EXPECT_EQ(events[2], CaptureEvent::Back) << c.name;
        EXPECT_EQ(rig.heard.count(CaptureEvent::Lost), 1) << c.name;

        // Stop ends the retries.
        rig.script->change([](CameraScript& s) {
            s.opens_fail = true;
            s.steady_frame = cv::Mat();
        });
        // Waiting for the second Lost makes sure the capture is in its retry phase when it is
        // destroyed. The 150 ms watched afterwards would hold three retries at 40 ms.
        ASSERT_TRUE(eventually([&] { return rig.heard.count(CaptureEvent::Lost) == 2; })) << c.name;
        capture.reset();
        EXPECT_FALSE(rig.script->opened_again_within(150ms)) << c.name;
    }
}

TEST(CaptureThreadTest, AVideoFileIsPlayedAtItsOwnFrameRateAndThenEnds) {
    CaptureRig rig;
    const std::string clip = "/tmp/clip.avi";  // never opened: the double plays it
    rig.source = CameraSource{CameraSource::Kind::File, 0, clip};
    rig.script->fps = 25;
    // Without a pause in the double, the pacing measured below can come only from the capture
    // thread.
    rig.script->read_pause = 0ms;
    for (int i = 0; i < 6; ++i)
        rig.script->reads.push_back(CameraRead::of(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(i))));
    rig.script->steady_frame = cv::Mat();  // the end of the file

    const auto started = std::chrono::steady_clock::now();
    auto capture = rig.start(true);
    ASSERT_TRUE(eventually([&] { return rig.heard.count(CaptureEvent::Ended) == 1; }));
    const auto played = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(rig.heard.count(CaptureEvent::Frame), 6);
    // Frame i is filled with the value i, so the last of the six has 5 in its first channel. It
    // stays readable after the file has ended.
    EXPECT_EQ(capture->newest().full().at<cv::Vec3b>(0, 0)[0], 5) << "the newest frame is the last";
    // Six frames at 25 per second take at least five frame periods, not a burst.
    EXPECT_GE(played, 5 * 40ms - 5ms);
    // The release may come a little after Ended, so it is awaited instead of checked at once.
    EXPECT_TRUE(eventually([&] { return rig.script->releases == 1; }));
    rig.script->change([&](CameraScript& s) {
        EXPECT_EQ(s.opened_locations, std::vector<std::string>{clip});
        EXPECT_TRUE(s.properties_set.empty()) << "a file is not asked for a capture size";
    });
}

}  // namespace
}  // namespace quorvel::testing
