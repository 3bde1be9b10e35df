// The live loop of the real window (offscreen), fed generated 1080p 30 fps clips as its camera:
// preview pictures per second while decoding, time from the first frame that holds the code to
// its history row, how long Stop takes, and processor use while idle between steps.
//
//   quorvel-live-bench [RUNS_PER_CLIP [CLIP_FOLDER]]    (default 5 runs; clips kept in the folder)
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/barcode_scanner_app.h"
#include "app/message_boxes.h"
#include "app/root_window.h"
#include "child_processes.h"
#include "decode/engine_flags.h"
#include "fixtures/symbols.h"

namespace {

using namespace quorvel;
using SteadyClock = std::chrono::steady_clock;

constexpr double CLIP_FPS = 30;
constexpr int CODE_FREE_FRAMES = 30;  // the first second
constexpr int CLIP_FRAMES = 120;
const cv::Size CLIP_SIZE(1920, 1080);
constexpr int DEFAULT_RUNS = 5;
// Stop is pressed this long after the row, so that a step is usually running.
constexpr std::chrono::milliseconds STOP_AFTER_ROW{150};

struct Clip {
    const char* name;
    testing::Symbology symbology;
    std::string payload;   // what libzint is given
    std::string expected;  // what the row must say
    int module_px;
    std::filesystem::path path;
};

// A desk-like scene: a gradient with rectangles and lines of many greys, then per frame a small
// drift and fresh sensor noise, so no two frames are alike.
cv::Mat scene() {
    cv::Mat frame = testing::make_frame(CLIP_SIZE.width, CLIP_SIZE.height, 1);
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

void write_clip(Clip& clip, const std::filesystem::path& folder) {
    clip.path = folder / (std::string(clip.name) + ".avi");
    cv::VideoWriter writer(clip.path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                           CLIP_FPS, CLIP_SIZE);
    if (!writer.isOpened()) throw std::runtime_error("cannot write " + clip.path.string());
    const cv::Mat background = scene();
    const cv::Mat symbol = testing::render_symbol(clip.symbology, clip.payload, clip.module_px);
    cv::RNG rng(7);
    for (int i = 0; i < CLIP_FRAMES; ++i) {
        cv::Mat frame;
        const cv::Mat drift = (cv::Mat_<double>(2, 3) << 1, 0, i % 7 - 3, 0, 1, i % 5 - 2);
        cv::warpAffine(background, frame, drift, CLIP_SIZE, cv::INTER_LINEAR, cv::BORDER_REFLECT);
        if (i >= CODE_FREE_FRAMES)
            testing::place_symbol(frame, symbol, {900.f + i % 9, 560.f + i % 4}, 3.0);
        cv::Mat noise(CLIP_SIZE, CV_16SC3);
        rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(6));
        cv::Mat noisy;
        cv::add(frame, noise, noisy, cv::noArray(), CV_8UC3);
        writer.write(noisy);
    }
}

// The real camera, noting when the first frame that holds the code arrives.
class TimedCamera final : public Camera {
  public:
    TimedCamera(std::unique_ptr<Camera> real, std::shared_ptr<std::atomic<long long>> arrival)
        : real_(std::move(real)), arrival_(std::move(arrival)) {}
    bool open(int index, int api) override { return real_->open(index, api); }
    bool open(const std::string& location, int api) override { return real_->open(location, api); }
    bool isOpened() const override { return real_->isOpened(); }
    bool set(int property, double value) override { return real_->set(property, value); }
    double get(int property) const override { return real_->get(property); }
    bool read(cv::Mat& frame) override {
        const bool ok = real_->read(frame);
        if (ok && ++frames_ == CODE_FREE_FRAMES + 1)
            *arrival_ = SteadyClock::now().time_since_epoch().count();
        return ok;
    }
    void release() override { real_->release(); }

  private:
    std::unique_ptr<Camera> real_;
    std::shared_ptr<std::atomic<long long>> arrival_;
    int frames_ = 0;
};

class YesBoxes final : public MessageBoxes {
  public:
    void error(const QString& title, const QString& text) override {
        std::fprintf(stderr, "box: %s: %s\n", qPrintable(title), qPrintable(text));
    }
    void information(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return true; }
};

double ms_between(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

double process_cpu_ms() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Processor time of the engine workers (quick looks included), from /proc.
double workers_cpu_ms() {
    static const double ticks_per_ms = static_cast<double>(sysconf(_SC_CLK_TCK)) / 1000.0;
    double ticks = 0;
    for (long pid : quorvel::bench::child_processes()) {
        std::ifstream in(quorvel::bench::proc_file(pid, "stat"));
        std::string line;
        if (!std::getline(in, line)) continue;
        // Fields after "pid (comm)": state is the 1st, utime the 12th and stime the 13th.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        for (int i = 1; i <= 13 && rest >> field; ++i)
            if (i >= 12) ticks += std::stod(field);
    }
    return ticks / ticks_per_ms;
}

struct CpuReading {
    SteadyClock::time_point at = SteadyClock::now();
    double window_ms = process_cpu_ms();
    double workers_ms = workers_cpu_ms();
};

struct Figures {
    std::vector<double> first_row_ms;
    std::vector<double> stop_ms;
    std::vector<double> pictures_per_second;
    double idle_wall_ms = 0;
    double idle_cpu_ms = 0;
    double idle_workers_cpu_ms = 0;
    int missed = 0;
};

void run_once(BarcodeScannerApp& app, const Clip& clip, std::atomic<long long>& arrival,
              Figures& figures) {
    app.clear_history();
    arrival = 0;
    const QTableWidget& sheet = *app.right_panel().sheet;
    std::optional<SteadyClock::time_point> row_at;
    const auto connection = QObject::connect(sheet.model(), &QAbstractItemModel::rowsInserted, [&] {
        if (!row_at) row_at = SteadyClock::now();
    });
    app.left_panel().camera_id_entry->setText(QString::fromStdString(clip.path.string()));
    app.left_panel().start_button->click();

    // Pictures are counted from the first one on, so that opening the clip is not counted.
    const auto pictures_before = app.pictures_shown();
    std::optional<std::pair<SteadyClock::time_point, std::uint64_t>> first_picture;
    bool was_busy = app.stepper().busy();
    CpuReading idle_since;
    std::optional<SteadyClock::time_point> stop_due;
    while (app.is_scanning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        if (!first_picture && app.pictures_shown() > pictures_before)
            first_picture = {SteadyClock::now(), app.pictures_shown()};
        const bool busy = app.stepper().busy();
        if (busy != was_busy) {
            if (busy) {  // an idle gap between steps ended
                const CpuReading now;
                figures.idle_wall_ms += ms_between(idle_since.at, now.at);
                figures.idle_cpu_ms += now.window_ms - idle_since.window_ms;
                figures.idle_workers_cpu_ms += now.workers_ms - idle_since.workers_ms;
            } else {
                idle_since = CpuReading{};
            }
            was_busy = busy;
        }
        if (row_at && !stop_due) stop_due = *row_at + STOP_AFTER_ROW;
        if (stop_due && SteadyClock::now() >= *stop_due) {
            const auto pressed = SteadyClock::now();
            app.left_panel().stop_button->click();
            figures.stop_ms.push_back(ms_between(pressed, SteadyClock::now()));
        }
    }
    if (first_picture) {
        const double seconds = ms_between(first_picture->first, SteadyClock::now()) / 1000.0;
        figures.pictures_per_second.push_back(
            static_cast<double>(app.pictures_shown() - first_picture->second) / seconds);
    }
    QObject::disconnect(connection);

    const bool right_code =
        sheet.rowCount() > 0 && sheet.item(0, 1)->text().toStdString() == clip.expected;
    if (row_at && arrival != 0 && right_code) {
        const SteadyClock::time_point code_at{SteadyClock::duration(arrival.load())};
        figures.first_row_ms.push_back(ms_between(code_at, *row_at));
    } else {
        ++figures.missed;
    }
    // Let the step and the quick look still running end (their reads are still published), so
    // that the next run starts on an idle loop with nothing left over.
    while (app.stepper().busy() || app.quick_looker().busy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

void print(const Clip& clip, const Figures& f, int runs) {
    std::printf("%-8s runs %d, read %zu, missed %d\n", clip.name, runs, f.first_row_ms.size(),
                f.missed);
    std::printf("  preview pictures per second while decoding: p50 %.1f, min %.1f\n",
                percentile(f.pictures_per_second, 0.5), percentile(f.pictures_per_second, 0.0));
    std::printf("  first frame with the code -> its row: p50 %.0f ms, p95 %.0f ms, max %.0f ms\n",
                percentile(f.first_row_ms, 0.5), percentile(f.first_row_ms, 0.95),
                percentile(f.first_row_ms, 1.0));
    std::printf("  stop: p50 %.1f ms, max %.1f ms\n", percentile(f.stop_ms, 0.5),
                percentile(f.stop_ms, 1.0));
    const auto share = [&](double ms) {
        return f.idle_wall_ms > 0 ? 100.0 * ms / f.idle_wall_ms : 0.0;
    };
    std::printf(
        "  processor between steps: window %.0f %%, engine workers (quick looks) %.0f %% of one "
        "core (%.1f s of gaps)\n",
        share(f.idle_cpu_ms), share(f.idle_workers_cpu_ms), f.idle_wall_ms / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_RUNS;
    QApplication application(argc, argv);

    const bool keep_clips = argc > 2;
    const auto folder =
        keep_clips
            ? std::filesystem::path(argv[2])
            : std::filesystem::temp_directory_path() /
                  ("quorvel-live-bench-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    std::vector<Clip> clips = {
        {"qr",
         testing::Symbology::QRCode,
         "https://quorvel.example/live/0042",
         "https://quorvel.example/live/0042",
         6,
         {}},
        {"ean13", testing::Symbology::EAN13, "490123456789", "4901234567894", 4, {}},
    };
    std::printf("writing two %dx%d clips of %d frames at %.0f fps (code from frame %d)...\n",
                CLIP_SIZE.width, CLIP_SIZE.height, CLIP_FRAMES, CLIP_FPS, CODE_FREE_FRAMES);
    std::fflush(stdout);
    for (Clip& clip : clips) write_clip(clip, folder);

    auto arrival = std::make_shared<std::atomic<long long>>(0);
    RootWindow root;
    AppServices services;
    services.flags = probe_engines();
    services.engine_workers = true;
    services.settings_file = folder / "settings.json";
    services.csv_directory = folder;
    services.message_boxes = std::make_shared<YesBoxes>();
    services.camera_factory = [arrival] {
        return std::make_unique<TimedCamera>(make_video_capture_camera(), arrival);
    };
    int status = 0;
    {
        BarcodeScannerApp app(root, std::move(services));
        root.show();
        for (const Clip& clip : clips) {
            Figures figures;
            for (int r = 0; r < runs; ++r) run_once(app, clip, *arrival, figures);
            print(clip, figures, runs);
            std::fflush(stdout);
            if (figures.missed > 0) status = 1;
        }
    }
    if (!keep_clips) std::filesystem::remove_all(folder);
    return status;
}
