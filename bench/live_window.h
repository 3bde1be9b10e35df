#pragma once
// What every run of the real window over generated clips shares: the clip recipe (a desk-like
// scene, drift and fresh sensor noise per frame), the camera that notes when the code comes into
// view, the window's services as the program sets them, and playing a clip to its end.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <vector>

#include "app/barcode_scanner_app.h"
#include "app/message_boxes.h"
#include "capture/camera.h"

namespace quorvel::bench {

using SteadyClock = std::chrono::steady_clock;

constexpr double CLIP_FPS = 30;
constexpr int CODE_FREE_FRAMES = 30;  // the first second
constexpr int CLIP_FRAMES = 120;
inline const cv::Size CLIP_SIZE(1920, 1080);

// Draws frame `index` of a clip onto the drifted desk scene, before the sensor noise goes on.
using PaintFrame = std::function<void(cv::Mat& frame, int index)>;

// Writes a 1080p 30 fps MJPG AVI of `frames` frames: the desk scene drifting by a few pixels,
// `paint` on each frame, then fresh Gaussian noise (σ 6) from `noise_seed`. Throws when the file
// cannot be written.
void write_clip(const std::filesystem::path& path, const PaintFrame& paint,
                unsigned noise_seed = 7, int frames = CLIP_FRAMES);

// The real camera, noting when the first frame that holds the code (frame CODE_FREE_FRAMES)
// arrives, as a steady-clock count.
class TimedCamera final : public Camera {
  public:
    TimedCamera(std::unique_ptr<Camera> real, std::shared_ptr<std::atomic<long long>> arrival)
        : real_(std::move(real)), arrival_(std::move(arrival)) {}
    bool open(int index, int api) override { return real_->open(index, api); }
    bool open(const std::string& location, int api) override { return real_->open(location, api); }
    bool isOpened() const override { return real_->isOpened(); }
    bool set(int property, double value) override { return real_->set(property, value); }
    double get(int property) const override { return real_->get(property); }
    bool read(cv::Mat& frame) override;
    void release() override { real_->release(); }

  private:
    std::unique_ptr<Camera> real_;
    std::shared_ptr<std::atomic<long long>> arrival_;
    int frames_ = 0;
};

// Says yes to every question and prints every error box, which would otherwise go unseen.
class YesBoxes final : public MessageBoxes {
  public:
    void error(const QString& title, const QString& text) override;
    void information(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return true; }
    // A run never keeps what it changed.
    SaveChoice ask_save_discard_cancel(const QString&, const QString&) override {
        return SaveChoice::Discard;
    }
};

// The window as the program runs it (engines in worker processes), its settings file and daily
// CSV log in `folder`, each camera noting the code's arrival in `arrival`.
AppServices window_services(const std::filesystem::path& folder,
                            std::shared_ptr<std::atomic<long long>> arrival);

SteadyClock::time_point arrival_time(long long count);
double ms_between(SteadyClock::time_point a, SteadyClock::time_point b);
double percentile(std::vector<double> values, double p);

// The window's event loop as the program runs it, asleep while nothing happens. (A loop of
// processEvents calls never sleeps: it would spend a core of its own and starve the window.)
constexpr std::chrono::milliseconds POLL_EVERY{5};
void run_event_loop_for(std::chrono::milliseconds duration);

// Types the clip's path into the camera field and presses Start, as a user does.
void start_clip(BarcodeScannerApp& app, const std::filesystem::path& clip);

// Lets the step and the quick look still running end (their reads are still published), so that
// the next clip starts on an idle loop with nothing left over.
void wait_until_idle(BarcodeScannerApp& app);

}  // namespace quorvel::bench
