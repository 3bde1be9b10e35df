/*
 * Runs one detached thread that reads a camera, puts each good picture in a slot and tells a
 * listener about it. The owner and the thread share the state through a shared_ptr, so it lives
 * until both have let go. After the constructor starts the thread, only the thread touches the
 * camera, while the owner reads the slot and sets the stop flag. Failed reads lead to a pause,
 * then to release and reopening, and a stop request cuts every one of these sleeps short.
 */
#include "capture/capture_thread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <opencv2/videoio.hpp>
#include <thread>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

// A file that states no usable frame rate is played at a camera's usual one.
constexpr double DEFAULT_FILE_FPS = 30.0;
constexpr double MAX_FILE_FPS = 240.0;

}  // namespace

struct CaptureThread::State {
    std::unique_ptr<Camera> camera;
    bool is_file = false;
    Opener reopen;
    CaptureTiming timing;
    NewestFrameSlot slot;

    std::mutex mutex;  // guards the flags below
    std::condition_variable changed;
    bool stopping = false;
    bool finished = false;

    std::mutex listener_mutex;
    Listener listener;

    // The listener runs with listener_mutex held, so stop() waits for a call in progress before
    // clearing it. A listener must therefore not call stop() itself: it would lock the same mutex
    // twice on one thread.
    void tell(CaptureEvent event) {
        std::lock_guard lock(listener_mutex);
        if (listener) listener(event);
    }

    bool stop_requested() {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // Sleeps until `until` or a stop; true when stopped.
    bool sleep_until(SteadyTime until) {
        std::unique_lock lock(mutex);
        // The flag is tested before sleeping too, so a stop requested earlier returns at once.
        return changed.wait_until(lock, until, [this] { return stopping; });
    }

    void release_camera() {
        if (!camera) return;
        try {
            camera->release();
        } catch (const std::exception& e) {
            diag(std::string("[カメラ解放エラー] ") + e.what());
        }
        // Dropped even when release() threw, as run() takes a null camera to mean that it must
        // reopen.
        camera.reset();
    }

    std::chrono::steady_clock::duration file_frame_period() const {
        double fps = camera->get(cv::CAP_PROP_FPS);
        // Written as a negated range so that NaN also falls back to the default. A rate of 25
        // gives a period of 40 ms.
        if (!(fps >= 1.0 && fps <= MAX_FILE_FPS)) fps = DEFAULT_FILE_FPS;
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / fps));
    }

    void run();
};

void CaptureThread::State::run() {
    using Clock = std::chrono::steady_clock;
    const auto period = is_file ? file_frame_period() : Clock::duration{};
    SteadyTime next_due = Clock::now();
    SteadyTime last_frame = Clock::now();
    bool lost = false;

    while (!stop_requested()) {
        if (!camera) {
            if (sleep_until(Clock::now() + timing.reopen_every)) break;
            diag("[カメラ] 再接続を試行");
            camera = reopen ? reopen() : nullptr;
            // Gives the reopened camera a full lost_after span to deliver its first frame.
            last_frame = Clock::now();
            continue;
        }
        cv::Mat image;  // a new buffer each time: the slot's frame may still be in use
        FramePicture picture;
        bool delivered = false;
        bool vanished = false;
        try {
            // A torn JPEG counts as a failed read.
            if (camera->read(image) && !image.empty()) picture = picture_of(std::move(image));
            delivered = !picture.empty();
        } catch (const std::exception& e) {
            diag_error(std::string("[カメラ読み取りエラー] ") + e.what());
            vanished = true;
        } catch (...) {
            vanished = true;
        }
        // A stop may have come while the read was blocked; the picture is then dropped.
        if (stop_requested()) break;
        const SteadyTime now = Clock::now();
        if (delivered) {
            slot.put(std::move(picture), now);
            last_frame = now;
            if (lost) {
                lost = false;
                tell(CaptureEvent::Back);
            }
            tell(CaptureEvent::Frame);
            // With a 40 ms period and a frame due at 100, one arriving at 110 sets the next to
            // 140; one arriving at 150 is 50 late and sets it to 190.
            if (is_file) {
                // Behind by more than a frame (a busy machine): go on from now, without a burst.
                next_due = now - next_due > period ? now + period : next_due + period;
                if (sleep_until(next_due)) break;
            }
            continue;
        }
        // A failed read is the normal end of a file, whereas an exception takes the reopening path
        // below.
        if (is_file && !vanished) {
            tell(CaptureEvent::Ended);
            break;
        }
        if (vanished || now - last_frame >= timing.lost_after) {
            release_camera();
            // Lost is told once per outage, even if reopened cameras fail again before delivering
            // a frame.
            if (!lost) {
                lost = true;
                tell(CaptureEvent::Lost);
            }
            continue;
        }
        if (sleep_until(now + timing.failed_read_pause)) break;
    }
    release_camera();
    std::lock_guard lock(mutex);
    // Set after the release, so a stop() that sees it knows the camera has been let go.
    finished = true;
    changed.notify_all();
}

CaptureThread::CaptureThread(std::unique_ptr<Camera> opened, bool is_file, Opener reopen,
                             Listener listener, CaptureTiming timing)
    : state_(std::make_shared<State>()) {
    state_->camera = std::move(opened);
    state_->is_file = is_file;
    state_->reopen = std::move(reopen);
    state_->timing = timing;
    state_->listener = std::move(listener);
    // The thread holds the state too, so a read that outlives stop() has a camera to return to.
    std::thread([state = state_] { state->run(); }).detach();
}

CaptureThread::~CaptureThread() { stop(); }

// The listener is cleared first, so no event can follow even if the thread outlasts the wait.
// Calling it again, as the destructor does, is harmless.
void CaptureThread::stop() {
    {
        std::lock_guard lock(state_->listener_mutex);
        state_->listener = nullptr;
    }
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    state_->changed.wait_for(lock, state_->timing.stop_wait, [this] { return state_->finished; });
}

CapturedFrame CaptureThread::newest() const { return state_->slot.newest(); }

}  // namespace quorvel
