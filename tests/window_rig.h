#pragma once

// Drives the real window offscreen: a scripted camera, message boxes that answer by script,
// a clock moved by hand and an adapter whose reads the test chooses.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <deque>
#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/barcode_scanner_app.h"
#include "app/camera.h"
#include "app/left_panel.h"
#include "app/message_boxes.h"
#include "app/root_window.h"
#include "decode/acceptance.h"
#include "decode/dispatch.h"
#include "fixtures/fake_detectors.h"
#include "fixtures/pipeline_harness.h"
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

// What the scripted camera does on each read.
struct CameraRead {
    enum class Kind { Frame, Fail, Throw } kind = Kind::Frame;
    cv::Mat frame;
    static CameraRead of(cv::Mat frame) { return {Kind::Frame, std::move(frame)}; }
    static CameraRead fail() { return {Kind::Fail, {}}; }
    static CameraRead throws() { return {Kind::Throw, {}}; }
};

// Shared by every camera the window makes, so the test sees each open attempt.
struct CameraScript {
    std::set<int> opening_apis{cv::CAP_ANY};
    std::deque<CameraRead> reads;
    cv::Mat steady_frame;  // read once the script has run out (empty: the read fails)
    std::vector<std::pair<int, int>> opens;  // (index, back-end)
    std::vector<std::pair<int, double>> properties_set;
    int reads_done = 0;
    int releases = 0;
};

class ScriptedCamera final : public Camera {
  public:
    explicit ScriptedCamera(std::shared_ptr<CameraScript> script) : script_(std::move(script)) {}
    bool open(int index, int api) override {
        script_->opens.emplace_back(index, api);
        opened_ = script_->opening_apis.count(api) > 0;
        return opened_;
    }
    bool isOpened() const override { return opened_; }
    bool set(int property, double value) override {
        script_->properties_set.emplace_back(property, value);
        return true;
    }
    double get(int property) const override {
        const cv::Mat& f = script_->steady_frame;
        if (property == cv::CAP_PROP_FRAME_WIDTH) return f.cols;
        if (property == cv::CAP_PROP_FRAME_HEIGHT) return f.rows;
        return 0;
    }
    bool read(cv::Mat& frame) override {
        ++script_->reads_done;
        CameraRead next = CameraRead::of(script_->steady_frame.clone());
        if (!script_->reads.empty()) {
            next = std::move(script_->reads.front());
            script_->reads.pop_front();
        }
        if (next.kind == CameraRead::Kind::Throw) throw std::runtime_error("camera unplugged");
        frame = next.frame;
        return next.kind == CameraRead::Kind::Frame && !frame.empty();
    }
    void release() override {
        ++script_->releases;
        opened_ = false;
    }

  private:
    std::shared_ptr<CameraScript> script_;
    bool opened_ = false;
};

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
    std::vector<Shown> shown;
    bool answer_yes = true;
};

// The window with every seam replaced. The OpenCV fallback adapter (the one dispatch calls
// when no engine is present) is replaced by one that publishes the reads the test queues.
struct WindowRig {
    QApplication& application = qt_application();  // before any widget
    TempDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<RecordingBoxes> boxes = std::make_shared<RecordingBoxes>();
    std::shared_ptr<CameraScript> camera = std::make_shared<CameraScript>();
    int detector_creations = 0;
    bool detector_creation_throws = false;
    std::deque<std::vector<RawResult>> queued_reads;  // one entry per decoded frame
    std::vector<long long> decoded_frame_counts;
    RootWindow root;
    std::unique_ptr<BarcodeScannerApp> app;

    explicit WindowRig(const std::function<void(AppServices&)>& adjust = {}) {
        camera->steady_frame = make_frame(640, 480);
        AppServices services;
        services.settings_file = dir / "settings.json";
        services.csv_directory = dir.path();
        services.clock = clock;
        services.message_boxes = boxes;
        services.camera_factory = [script = camera] {
            return std::make_unique<ScriptedCamera>(script);
        };
        services.detector_factory = [this]() -> std::unique_ptr<OpenCvDetectors> {
            ++detector_creations;
            if (detector_creation_throws) throw std::runtime_error("no detector today");
            auto detectors = std::make_unique<FakeDetectors>();
            detectors->barcode_detector = false;
            return detectors;
        };
        if (adjust) adjust(services);
        app = std::make_unique<BarcodeScannerApp>(root, std::move(services));
        root.set_close_handler([this] { app->on_closing(); });
        adapter_of(app->pipeline().adapters(), AdapterId::OpenCvFallback) = {
            [this](const FrameInput& input) {
                decoded_frame_counts.push_back(input.frame_count);
                EngineOutcome outcome;
                if (!queued_reads.empty()) {
                    outcome.results = std::move(queued_reads.front());
                    queued_reads.pop_front();
                }
                return outcome;
            },
            [](const EngineOutcome& outcome, AcceptContext& ctx) {
                const TimePoint now = ctx.clock.now();
                int published = 0;
                for (const RawResult& r : outcome.results)
                    published += publish_if_new(ctx, now, r.data, r.type_name, r.polygon);
                return published;
            }};
    }

    const LeftPanel& left() const { return app->left_panel(); }
    const RightPanel& right() const { return app->right_panel(); }

    // Runs the step the timer has armed, as the timer would; false when none was armed.
    bool run_armed_step() {
        if (!app->frame_timer().isActive()) return false;
        app->frame_timer().stop();
        app->update_camera();
        return true;
    }

    void start() { left().start_button->click(); }
    void stop() { left().stop_button->click(); }

    QImage preview() const { return left().camera_label->pixmap().toImage(); }
};

}  // namespace quorvel::testing
