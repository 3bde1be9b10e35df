/*
 * Runs each open on its own detached thread and delivers the camera through the receiver's event
 * loop. Worker and receiver share one Attempt, whose flag is checked before posting and again
 * before delivery. Call open() and cancel() on the receiver's thread, as attempt_ itself has no
 * lock.
 */
#include "live/camera_opener.h"

#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

struct CameraOpener::Attempt {
    std::mutex mutex;
    bool cancelled = false;  // under the mutex: a cancelled attempt posts nothing more
};

void CameraOpener::open(Open open, Opened opened) {
    cancel();
    auto attempt = std::make_shared<Attempt>();
    attempt_ = attempt;
    std::thread([this, attempt, open = std::move(open), opened = std::move(opened)] {
        std::unique_ptr<Camera> camera;
        try {
            camera = open();
        } catch (const std::exception& e) {
            // The camera stays empty and is still delivered, so the caller hears of the failure.
            diag_error(std::string("[カメラ] 接続に失敗: ") + e.what());
        }
        // Held until the call is posted, so once cancel() returns this thread no longer touches
        // receiver_.
        std::lock_guard lock(attempt->mutex);
        if (attempt->cancelled) {
            if (camera) camera->release();
            return;
        }
        // The receiver outlives every attempt that was not cancelled: the destructor cancels.
        auto shared = std::make_shared<std::unique_ptr<Camera>>(std::move(camera));
        QMetaObject::invokeMethod(
            &receiver_,
            [this, attempt, shared, opened] {
                {
                    std::lock_guard gui_lock(attempt->mutex);
                    if (attempt->cancelled) return;
                }
                // Cleared first, so the callback sees opening() false and may start another open.
                attempt_.reset();
                opened(std::move(*shared));
            },
            Qt::QueuedConnection);
    }).detach();
}

void CameraOpener::cancel() {
    const std::shared_ptr<Attempt> attempt = std::exchange(attempt_, nullptr);
    if (!attempt) return;
    std::lock_guard lock(attempt->mutex);
    attempt->cancelled = true;
}

}  // namespace quorvel
