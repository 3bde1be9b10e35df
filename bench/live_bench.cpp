// The live loop of the real window (offscreen), fed generated 1080p 30 fps clips as its camera:
// preview pictures per second while decoding, time from the first frame that holds the code to
// its history row, how long Stop takes, and processor use with nothing in view, with nothing
// code-like but a shadow sweeping across, and with a code held up. With --trust,
// whether the rows the window logs over clips of real photos and degraded symbols are right.
//
//   quorvel-live-bench [RUNS_PER_CLIP [CLIP_FOLDER]]    (default 5 runs; clips kept in the folder)
//   quorvel-live-bench --trust [PHOTO_FOLDER] [--clips CLIP_FOLDER] [--only TEXT]
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/barcode_scanner_app.h"
#include "app/root_window.h"
#include "child_processes.h"
#include "fixtures/symbols.h"
#include "live_trust.h"
#include "live_window.h"

namespace {

using namespace quorvel;
using namespace quorvel::bench;

constexpr int DEFAULT_RUNS = 5;
// The processor figures: runs of each 10 s clip.
constexpr int CPU_RUNS = 2;
constexpr int CPU_CLIP_FRAMES = 300;
// Stop is pressed this long after the row, so that a step is usually running.
constexpr std::chrono::milliseconds STOP_AFTER_ROW{150};

struct Clip {
    const char* name;
    testing::Symbology symbology;
    std::string payload;   // what libzint is given
    std::string expected;  // what the row must say
    int module_px;
    std::filesystem::path path;
    double angle_deg = 3.0;  // how far the symbol is turned
};

void write_clip(Clip& clip, const std::filesystem::path& folder) {
    clip.path = folder / (std::string(clip.name) + ".avi");
    const cv::Mat symbol = testing::render_symbol(clip.symbology, clip.payload, clip.module_px);
    bench::write_clip(clip.path, [&](cv::Mat& frame, int i) {
        if (i >= CODE_FREE_FRAMES)
            testing::place_symbol(frame, symbol, {900.f + i % 9, 560.f + i % 4}, clip.angle_deg);
    });
}

// A person passing in front of the camera: a soft dark band, its middle at a third of the
// light, sweeping once across the whole frame over `frames` frames. No edge of it is sharp
// enough to look like a code, but every cell it crosses changes.
void cast_shadow(cv::Mat& frame, int index, int frames) {
    constexpr float DEPTH = 0.65f, HALF_WIDTH_PX = 260.f;
    const float from = -2 * HALF_WIDTH_PX, to = static_cast<float>(frame.cols) + 2 * HALF_WIDTH_PX;
    const float middle =
        from + (to - from) * static_cast<float>(index) / static_cast<float>(frames - 1);
    cv::Mat gain_row(1, frame.cols, CV_32FC3);
    for (int x = 0; x < frame.cols; ++x) {
        const float d = (static_cast<float>(x) - middle) / HALF_WIDTH_PX;
        gain_row.at<cv::Vec3f>(0, x) = cv::Vec3f::all(1.f - DEPTH * std::exp(-d * d));
    }
    cv::Mat shaded;
    frame.convertTo(shaded, CV_32FC3);
    cv::multiply(shaded, cv::repeat(gain_row, frame.rows, 1), shaded);
    shaded.convertTo(frame, CV_8UC3);
}

// Processor time (user and system) of a process as /proc counts it, in milliseconds.
double cpu_ms_of(const std::filesystem::path& stat) {
    static const double ticks_per_ms = static_cast<double>(sysconf(_SC_CLK_TCK)) / 1000.0;
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line)) return 0;
    // Fields after "pid (comm)": state is the 1st, utime the 12th and stime the 13th.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12) ticks += std::stod(field);
    return ticks / ticks_per_ms;
}

// The window: this process, the bench's own polling included.
double process_cpu_ms() { return cpu_ms_of("/proc/self/stat"); }

// The engine workers (quick looks included).
double workers_cpu_ms() {
    double ms = 0;
    for (long pid : quorvel::bench::child_processes())
        ms += cpu_ms_of(quorvel::bench::proc_file(pid, "stat"));
    return ms;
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
    start_clip(app, clip.path);

    // Pictures are counted from the first one on, so that opening the clip is not counted.
    const auto pictures_before = app.pictures_shown();
    std::optional<std::pair<SteadyClock::time_point, std::uint64_t>> first_picture;
    std::optional<SteadyClock::time_point> stop_due;
    while (app.is_scanning()) {
        run_event_loop_for(POLL_EVERY);
        if (!first_picture && app.pictures_shown() > pictures_before)
            first_picture = {SteadyClock::now(), app.pictures_shown()};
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
        figures.first_row_ms.push_back(ms_between(arrival_time(arrival), *row_at));
    } else {
        ++figures.missed;
        // What the window logged instead, so that a miss can be told from a wrong first row.
        std::fprintf(stderr, "%s: missed; %d rows:", clip.name, sheet.rowCount());
        for (int row = 0; row < sheet.rowCount(); ++row)
            std::fprintf(stderr, " [%s] %s", qPrintable(sheet.item(row, 2)->text()),
                         qPrintable(sheet.item(row, 1)->text()));
        std::fprintf(stderr, "\n");
    }
    wait_until_idle(app);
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
}

// Cores busy on average while the window plays a clip to its end, from the clip's second
// second (the camera opened, the first step done) on: the window and its engine workers.
struct Cores {
    double window = 0, workers = 0;
    double steps = 0, looks = 0;  // how many ran in the measured time
};

Cores cores_while_playing(BarcodeScannerApp& app, const std::filesystem::path& clip,
                          std::atomic<long long>& arrival) {
    app.clear_history();
    arrival = 0;
    start_clip(app, clip);
    std::optional<CpuReading> from;
    std::uint64_t steps = 0, looks = 0;
    while (app.is_scanning()) {
        run_event_loop_for(POLL_EVERY);
        if (!from && arrival != 0) {
            from = CpuReading{};
            steps = app.stepper().steps_ended();
            looks = app.quick_looker().looks_ended();
        }
    }
    const CpuReading to;
    wait_until_idle(app);
    if (!from) return {};
    const double wall = ms_between(from->at, to.at);
    return {(to.window_ms - from->window_ms) / wall, (to.workers_ms - from->workers_ms) / wall,
            static_cast<double>(app.stepper().steps_ended() - steps),
            static_cast<double>(app.quick_looker().looks_ended() - looks)};
}

void print_cores(const char* what, const std::vector<Cores>& runs) {
    Cores mean;
    const auto n = static_cast<double>(runs.size());
    for (const Cores& c : runs) {
        mean.window += c.window / n;
        mean.workers += c.workers / n;
        mean.steps += c.steps / n;
        mean.looks += c.looks / n;
    }
    std::printf("  %-22s window %.2f + engine workers %.2f = %.2f cores (%.0f steps, %.0f quick "
                "looks)\n",
                what, mean.window, mean.workers, mean.window + mean.workers, mean.steps,
                mean.looks);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--trust")
        return run_trust_bench(std::vector<std::string>(argv + 2, argv + argc));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : DEFAULT_RUNS;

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
        // Turned this far, an ITF is read only by the frame steps (the region stage and ZBar),
        // one sighting a step, and needs three of them.
        {"itf-30deg", testing::Symbology::ITF, "12345678901231", "12345678901231", 4, {}, 30.0},
    };
    std::printf("writing %zu %dx%d clips of %d frames at %.0f fps (code from frame %d)...\n",
                clips.size(), CLIP_SIZE.width, CLIP_SIZE.height, CLIP_FRAMES, CLIP_FPS,
                CODE_FREE_FRAMES);
    std::fflush(stdout);
    for (Clip& clip : clips) write_clip(clip, folder);

    // Longer clips for the processor figures: nothing in view, nothing code-like but a shadow
    // sweeping across, and a code held up after 1 s.
    const auto nothing = folder / "nothing-10s.avi";
    const auto moving = folder / "moving-no-code-10s.avi";
    const auto held = folder / "qr-held-10s.avi";
    const cv::Mat qr = testing::render_symbol(testing::Symbology::QRCode, clips[0].payload, 6);
    bench::write_clip(nothing, [](cv::Mat&, int) {}, 11, CPU_CLIP_FRAMES);
    bench::write_clip(
        moving, [](cv::Mat& frame, int i) { cast_shadow(frame, i, CPU_CLIP_FRAMES); }, 12,
        CPU_CLIP_FRAMES);
    bench::write_clip(
        held,
        [&](cv::Mat& frame, int i) {
            if (i >= CODE_FREE_FRAMES)
                testing::place_symbol(frame, qr, {900.f + i % 9, 560.f + i % 4}, 3.0);
        },
        13, CPU_CLIP_FRAMES);

    auto arrival = std::make_shared<std::atomic<long long>>(0);
    RootWindow root;
    int status = 0;
    {
        BarcodeScannerApp app(root, window_services(folder, arrival));
        root.show();
        std::vector<Cores> idle, shadowed, busy;
        for (int r = 0; r < CPU_RUNS; ++r) {
            idle.push_back(cores_while_playing(app, nothing, *arrival));
            shadowed.push_back(cores_while_playing(app, moving, *arrival));
            busy.push_back(cores_while_playing(app, held, *arrival));
        }
        std::printf("processor while scanning, from 1 s into a %d s clip to its end (%d runs):\n",
                    CPU_CLIP_FRAMES / static_cast<int>(CLIP_FPS), CPU_RUNS);
        print_cores("nothing in view:", idle);
        print_cores("moving, no code:", shadowed);
        print_cores("a QR code in view:", busy);
        std::fflush(stdout);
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
