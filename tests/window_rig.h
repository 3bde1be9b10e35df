#pragma once

// Drives the real window offscreen: a scripted camera, message boxes that answer by script,
// a clock moved by hand and an adapter whose reads the test chooses. The capture and stepper
// threads are real; the helpers wait, with the event loop running, for what the test needs.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/barcode_scanner_app.h"
#include "app/left_panel.h"
#include "app/message_boxes.h"
#include "app/root_window.h"
#include "judge/tally.h"
#include "decode/dispatch.h"
#include "fixtures/fake_detectors.h"
#include "fixtures/fake_video_devices.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/scripted_camera.h"
#include "fixtures/symbols.h"
#include "fixtures/temp_dir.h"

namespace quorvel::testing {

inline QApplication& qt_application() {
    static QApplication* application = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "quorvel_tests";
        static char* argv[] = {name, nullptr};
        // Never deleted: widgets of other tests may outlive any scope we could give it.
        return new QApplication(argc, argv);
    }();
    return *application;
}

// What the status line says while the camera is lost.
inline const QString LOST_LINE =
    QStringLiteral("カメラの映像が途切れました。2秒ごとに再接続を試みています…");

// An outline in the 640 × 480 frames the scripted camera gives by default.
inline const Polygon SQUARE_640{{100, 100}, {300, 100}, {300, 300}, {100, 300}};

// Whether a preview shows anything of the outline green.
inline bool has_green(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 100 && c.blue() < 100) return true;
        }
    return false;
}

// Runs the event loop until `done` holds or `timeout` passes; whether it holds.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class RecordingBoxes final : public MessageBoxes {
  public:
    struct Shown {
        std::string kind;
        QString title;
        QString text;
    };
    void error(const QString& title, const QString& text) override {
        shown.push_back({"error", title, text});
    }
    void information(const QString& title, const QString& text) override {
        shown.push_back({"information", title, text});
    }
    bool ask_yes_no(const QString& title, const QString& text) override {
        shown.push_back({"question", title, text});
        return answer_yes;
    }
    SaveChoice ask_save_discard_cancel(const QString& title, const QString& text) override {
        shown.push_back({"save question", title, text});
        return save_answer;
    }
    QString choose_folder(const QString& title, const QString& start) override {
        shown.push_back({"folder", title, start});
        return chosen_folder;
    }
    std::vector<Shown> shown;
    bool answer_yes = true;
    SaveChoice save_answer = SaveChoice::Cancel;
    QString chosen_folder;  // empty: the user cancels
};

// The window with every seam replaced. The OpenCV fallback adapter (the one dispatch calls
// when no engine is present) is replaced by one that publishes the reads the test queues.
struct WindowRig {
    QApplication& application = qt_application();  // before any widget
    TempDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingBoxes> boxes = std::make_shared<RecordingBoxes>();
    std::shared_ptr<CameraScript> camera = std::make_shared<CameraScript>();
    // No camera is listed unless the test adds one.
    std::shared_ptr<FakeVideoDevices> video_devices = std::make_shared<FakeVideoDevices>();
    int detector_creations = 0;
    bool detector_creation_throws = false;
    std::deque<std::vector<RawResult>> queued_reads;  // one entry per decoded frame
    std::vector<long long> decoded_frame_counts;
    std::vector<cv::Size> decoded_frame_sizes;  // the frames the engines were handed
    // Called at the start of the adapter's engine half (stepper thread) and of its acceptance
    // half (GUI thread): a test can hold a step there, or make it fail.
    std::function<void()> on_engine_half;
    std::function<void()> on_acceptance_half;
    RootWindow root;
    std::unique_ptr<BarcodeScannerApp> app;

    explicit WindowRig(const std::function<void(AppServices&)>& adjust = {}) {
        camera->steady_frame = make_frame(640, 480);
        AppServices services;
        services.settings_file = dir / "settings.json";
        services.csv_directory = dir.path();
        services.outbox_file = dir / "outbox.sqlite";
        services.clock = clock;
        services.message_boxes = boxes;
        services.video_devices = video_devices;
        // The offscreen platform's own screen is smaller than any the window is made for.
        services.free_screen = [] { return QRect(0, 0, 1920, 1080); };
        services.camera_factory = [script = camera] {
            return std::make_unique<ScriptedCamera>(script);
        };
        services.capture_timing.lost_after = std::chrono::milliseconds(100);
        services.capture_timing.reopen_every = std::chrono::milliseconds(100);
        // Steps as the tests drive them; the pace has tests of its own.
        services.paced = false;
        services.detector_factory = [this]() -> std::unique_ptr<OpenCvDetectors> {
            ++detector_creations;
            if (detector_creation_throws) throw std::runtime_error("no detector today");
            auto detectors = std::make_unique<FakeDetectors>();
            detectors->barcode_detector = false;
            return detectors;
        };
        if (adjust) adjust(services);
        app = std::make_unique<BarcodeScannerApp>(root, std::move(services));
        root.set_close_handler([this] { return app->on_closing(); });
        adapter_of(app->pipeline().adapters(), AdapterId::OpenCvFallback) = {
            [this](const FrameInput& input) {
                if (on_engine_half) on_engine_half();
                decoded_frame_counts.push_back(input.frame_count);
                decoded_frame_sizes.push_back(input.frame.size());
                EngineOutcome outcome;
                if (!queued_reads.empty()) {
                    outcome.results = std::move(queued_reads.front());
                    queued_reads.pop_front();
                }
                return outcome;
            },
            [this](const EngineOutcome& outcome, const ReadTyping& typing, std::vector<Read>& reads) {
                if (on_acceptance_half) on_acceptance_half();
                // Each queued read is logged under its type name, as an engine's adapter does.
                for (const RawResult& r : outcome.results)
                    reads.push_back(
                        Read{symbology_of(r.type_name), r.type_name, r.data, r.polygon, typing.witness});
            }};
    }

    const LeftPanel& left() const { return app->left_panel(); }
    const RightPanel& right() const { return app->right_panel(); }

    // Runs the step the timer has armed, as the timer would, and waits until it ended; false
    // when none was armed.
    bool run_armed_step() {
        if (!app->frame_timer().isActive()) return false;
        app->frame_timer().stop();
        const auto before = app->stepper().steps_ended();
        app->update_camera();
        const bool ended = wait_until(
            [&] { return app->stepper().steps_ended() > before || !app->is_scanning(); });
        settle_csv();
        return ended;
    }

    // The CSV rows of the reads published so far are written (or tried) on the window's writing
    // thread, and the status line shows what that came to.
    void settle_csv() {
        app->publisher().settle_rows();
        QCoreApplication::processEvents();
    }

    // Presses Start and, when scanning starts, waits until the first step ended.
    void start() {
        const auto before = app->stepper().steps_ended();
        left().start_button->click();
        if (app->is_scanning())
            wait_until(
                [&] { return app->stepper().steps_ended() > before || !app->is_scanning(); });
        settle_csv();
    }
    void stop() { left().stop_button->click(); }

    QImage preview() const { return left().camera_label->pixmap().toImage(); }
    // Waits for the preview to show a picture it has not shown yet.
    QImage next_preview() {
        const qint64 before = left().camera_label->pixmap().cacheKey();
        wait_until([&] { return left().camera_label->pixmap().cacheKey() != before; });
        return preview();
    }
};

// Puts a QR code of `text` in the camera's 1080p picture; returns its read, with its outline,
// for the test to queue.
inline RawResult hold_up_qr_code(WindowRig& rig, const std::string& text) {
    cv::Mat frame = make_frame(1920, 1080, 11);
    RawResult read;
    read.data = text;
    read.type_name = "QR Code";
    read.polygon = place_symbol(frame, render_symbol(Symbology::QRCode, text, 8), {700, 500});
    rig.camera->steady_frame = frame;
    return read;
}

}  // namespace quorvel::testing
