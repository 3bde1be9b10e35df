/*
 * Generates the clips the benchmarks play and drives the real window over them. write_clip paints
 * and adds noise to each frame over one fixed scene, and start_clip plays the file through the
 * window's own field and button. The cameras that window_services supplies stamp a shared counter,
 * which callers set to zero before a clip and pass to arrival_time once it is nonzero.
 */
#include "live_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <stdexcept>
#include <string>

#include "decode/engine_flags.h"
#include "fixtures/symbols.h"

namespace quorvel::bench {

namespace {

// Must cover the largest drift in write_clip, -3 to 3 across and -2 to 2 down; a larger drift
// would push the crop outside the margined scene, and OpenCV would throw.
constexpr int DRIFT_MAX_PX = 3;

// A desk-like scene: a gradient with rectangles and lines of many greys.
cv::Mat desk_scene() {
    cv::Mat frame = testing::make_frame(CLIP_SIZE.width, CLIP_SIZE.height, 1);
    // The fixed seed gives every clip the same scene.
    cv::RNG rng(20261215);
    for (int i = 0; i < 160; ++i) {
        const cv::Point a(rng.uniform(0, CLIP_SIZE.width), rng.uniform(0, CLIP_SIZE.height));
        const cv::Point b = a + cv::Point(rng.uniform(-300, 300), rng.uniform(-200, 200));
        const cv::Scalar grey = cv::Scalar::all(rng.uniform(40, 220));
        if (i % 2)
            cv::rectangle(frame, a, b, grey, cv::FILLED);
        else
            cv::line(frame, a, b, grey, rng.uniform(1, 6));
    }
    cv::GaussianBlur(frame, frame, cv::Size(5, 5), 0);
    return frame;
}

}  // namespace

void write_clip(const std::filesystem::path& path, const PaintFrame& paint, unsigned noise_seed,
                int frames) {
    cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), CLIP_FPS,
                           CLIP_SIZE);
    if (!writer.isOpened()) throw std::runtime_error("cannot write " + path.string());
    // The drift is a whole number of pixels: a window into the scene with its edges mirrored is
    // the shifted scene, without resampling every frame.
    cv::Mat margined;
    cv::copyMakeBorder(desk_scene(), margined, DRIFT_MAX_PX, DRIFT_MAX_PX, DRIFT_MAX_PX,
                       DRIFT_MAX_PX, cv::BORDER_REFLECT);
    cv::RNG rng(noise_seed);
    cv::Mat frame, noise(CLIP_SIZE, CV_16SC3), noisy;
    for (int i = 0; i < frames; ++i) {
        const cv::Point drift(i % 7 - 3, i % 5 - 2);
        // Frame 0 drifts by (-3, -2), so the crop starts at (6, 5) and the scene moves left and
        // up. The copy keeps paint from drawing into the shared scene.
        margined(cv::Rect(cv::Point(DRIFT_MAX_PX, DRIFT_MAX_PX) - drift, CLIP_SIZE)).copyTo(frame);
        paint(frame, i);
        rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(6));
        // The noise is signed 16-bit so that it can darken too; the sum saturates to 0-255.
        cv::add(frame, noise, noisy, cv::noArray(), CV_8UC3);
        writer.write(noisy);
    }
}

bool TimedCamera::read(cv::Mat& frame) {
    const bool ok = real_->read(frame);
    // Failed reads are not counted. Frame index 30 is the 31st good read, hence the + 1. Reopening
    // does not restart the count, so each clip needs a new camera.
    if (ok && ++frames_ == CODE_FREE_FRAMES + 1)
        *arrival_ = SteadyClock::now().time_since_epoch().count();
    return ok;
}

void YesBoxes::error(const QString& title, const QString& text) {
    std::fprintf(stderr, "box: %s: %s\n", qPrintable(title), qPrintable(text));
}

AppServices window_services(const std::filesystem::path& folder,
                            std::shared_ptr<std::atomic<long long>> arrival) {
    AppServices services;
    services.flags = probe_engines();
    services.engine_workers = true;
    services.settings_file = folder / "settings.json";
    services.csv_directory = folder;
    services.message_boxes = std::make_shared<YesBoxes>();
    services.camera_factory = [arrival] {
        return std::make_unique<TimedCamera>(make_video_capture_camera(), arrival);
    };
    return services;
}

SteadyClock::time_point arrival_time(long long count) {
    return SteadyClock::time_point{SteadyClock::duration(count)};
}

double ms_between(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: for five values, p = 0.95 gives 4.3, so index 4, the largest.
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

void run_event_loop_for(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void start_clip(BarcodeScannerApp& app, const std::filesystem::path& clip) {
    app.left_panel().camera_id_entry->setText(QString::fromStdString(clip.string()));
    app.left_panel().start_button->click();
}

void wait_until_idle(BarcodeScannerApp& app) {
    while (app.stepper().busy() || app.quick_looker().busy()) run_event_loop_for(POLL_EVERY);
    // Handles events still queued once both are idle, without waiting for new ones.
    QCoreApplication::processEvents();
}

}  // namespace quorvel::bench
