// quorvel-scan: the window's decoding pipeline over images, folders, videos or a camera.
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <QCoreApplication>

#include "platform/process.h"
#include "results/settings.h"
#include "live/pace.h"
#include "live/scene_sketch.h"
#include "scan/camera_feed.h"
#include "scan/evaluation.h"
#include "scan/input_files.h"
#include "scan/noisy_burst.h"
#include "scan/publishing.h"
#include "scan/read_output.h"
#include "scan/scan_options.h"
#include "scan/scan_session.h"

namespace quorvel::scan {
namespace {

constexpr int EXIT_ALL_READ = 0;
constexpr int EXIT_SOME_UNREADABLE = 1;
constexpr int EXIT_USAGE = 2;
// Reads were lost to an engine failure, or cut to fit: the answer is not the whole answer.
constexpr int EXIT_READS_LOST = 3;
// Every read was made, but some wait in the outbox for a receiver.
constexpr int EXIT_READS_WAIT = 5;
constexpr std::size_t PROGRESS_MIN_FILES = 2;

std::atomic<bool> g_interrupted{false};
// The tool's own messages. The engines and OpenCV print warnings of their own on standard
// error; unless --engine-logs is given those are dropped and this stream keeps it for the tool.
std::FILE* g_errors = stderr;

void report_error(const std::string& what) {
    std::fprintf(g_errors, "quorvel-scan: %s\n", what.c_str());
    std::fflush(g_errors);
}

// One read's decision and evidence, a line on standard error:
//   explain PATH frame N DECISION [RULE] ENGINE/VIEW LABEL TEXT (K views: ENGINES)
void explain_on_standard_error(const std::string& path, const ReadExplanation& e) {
    std::string line = "explain\t" + path + "\tframe " + std::to_string(e.frame) + "\t" +
                       std::string(decision_name(e.decision));
    if (!e.rule.empty()) line += " (" + std::string(e.rule) + ")";
    line += "\t" + std::string(engine_name(e.engine)) + "/" + std::string(e.view) + "\t" + e.label +
            "\t" + e.text;
    if (e.witnesses > 0) {
        line += "\t" + std::to_string(e.witnesses) + (e.witnesses == 1 ? " view:" : " views:");
        for (std::size_t i = 0; i < e.engines.size(); ++i)
            line += (i == 0 ? " " : ", ") + std::string(engine_name(e.engines[i]));
    }
    std::fprintf(g_errors, "%s\n", line.c_str());
}

// The one message for a tool copied without its worker program.
std::string missing_worker_message(const std::filesystem::path& looked_for) {
    return "the engine worker program was not found (looked for " + looked_for.string() +
           "). Copy quorvel-worker, which is built with quorvel-scan, to that place, or run "
           "with --in-process to read in this process.";
}

class Scanner {
  public:
    Scanner(const ScanOptions& options, const SessionConfig& config,
            std::vector<std::string> run_names, LineWriter& out, ReadOutbox* outbox)
        : options_(options),
          session_(config),
          run_names_(std::move(run_names)),
          outcomes_(run_names_.size()),
          out_(out),
          outbox_(outbox) {
        session_.set_observer(outbox_);
    }

    int run() {
        if (const auto worker = session_.missing_worker()) {
            report_error(missing_worker_message(*worker));
            return EXIT_READS_LOST;
        }
        return options_.camera ? scan_camera(*options_.camera) : scan_paths();
    }

  private:
    int scan_paths() {
        const auto inputs = expand_inputs(options_.paths, options_.expect);
        const auto started = std::chrono::steady_clock::now();
        const bool progress = standard_error_is_terminal() && inputs.size() >= PROGRESS_MIN_FILES;
        std::size_t done = 0;
        for (const InputFile& input : inputs) {
            if (stopped()) break;
            scan_input(input);
            if (progress) show_progress(++done, inputs.size(), started);
        }
        if (progress) std::fputc('\n', g_errors);
        if (options_.expect) finish_evaluation();
        finish_csv_log();
        if (skipped_ > 0)
            report_error(std::to_string(skipped_) + " of " + std::to_string(inputs.size()) +
                         (inputs.size() == 1 ? " input" : " inputs") +
                         " skipped: neither a picture nor a video");
        report_output_failure();
        finish_publishing();
        return exit_status();
    }

    void finish_publishing() {
        if (!outbox_) return;
        if (const auto waiting = scan::finish_publishing(*outbox_, options_)) {
            report_error(*waiting);
            reads_wait_ = true;
        }
    }

    // Rows the CSV log could not take wait in order; the end of the run is their last chance.
    void finish_csv_log() {
        report_csv_errors();
        const std::size_t waiting = session_.retry_csv_rows();
        CollectingSink& sink = session_.sink();
        if (waiting > 0)
            fail("CSV log: " + std::to_string(waiting) + (waiting == 1 ? " row" : " rows") +
                 " could not be written" +
                 (sink.csv_errors.empty() ? "" : " (" + sink.csv_errors.back() + ")"));
        sink.csv_errors.clear();
    }

    void scan_input(const InputFile& input) {
        const std::string path = input.path.string();
        if (input.kind == InputKind::Missing) return fail(path + ": no such file or folder");
        if (!options_.continuous) session_.forget_reads();
        session_.set_position(path, 0);
        // A picture is known by its content as well as by its name.
        if (input.kind == InputKind::Image || cv::haveImageReader(path))
            return scan_image(input.path);
        if (empty_file(input.path)) return skip(input.path, "empty file");
        scan_video(input.path);
    }

    void scan_image(const std::filesystem::path& path) {
        const cv::Mat frame = cv::imread(path.string(), cv::IMREAD_COLOR);
        if (frame.empty()) return fail(path.string() + ": not an image that can be read");
        const auto started = std::chrono::steady_clock::now();
        read_still(path, frame);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count();
        if (options_.expect) return evaluate(path, ms);
        flush_reads();
    }

    // A still is a burst of frames of a camera held still, read cheapest first unless
    // --thorough asks for every engine on every frame (ScanSession::StillCascade).
    void read_still(const std::filesystem::path& path, const cv::Mat& picture) {
        const std::string name = path.filename().string();
        ScanSession::StillCascade still = session_.begin_still(options_.thorough);
        for (int i = 0; i < options_.frames_per_image && !still.settled && !stopped(); ++i) {
            session_.set_position(path.string(), i);
            session_.still_frame(options_.noisy_burst_seed
                                     ? noisy_burst_frame(picture, *options_.noisy_burst_seed, name, i)
                                     : picture,
                                 still, i + 1 == options_.frames_per_image);
            report_losses(path.string(), i);
        }
    }

    void scan_video(const std::filesystem::path& path) {
        cv::VideoCapture video(path.string());
        if (!video.isOpened()) return skip(path, "not a picture or video");
        const double fps = video.get(cv::CAP_PROP_FPS);
        const auto interval = fps > 0 ? std::chrono::milliseconds(static_cast<int>(1000.0 / fps))
                                      : ScanSession::FRAME_INTERVAL;
        cv::Mat frame;
        for (long long i = 0; !stopped() && video.read(frame); ++i) {
            session_.set_position(path.string(), i);
            session_.step(frame, interval);
            report_losses(path.string(), i);
            flush_reads();
        }
    }

    // The newest camera frame, one step at a time with the window's pause between steps; a
    // video file given as the camera ends the run at its end.
    int scan_camera(const CameraSource& source) {
        const auto feed = CameraFeed::open(source, report_error);
        if (!feed) {
            report_error("camera " + source.describe() + " could not be opened");
            return EXIT_SOME_UNREADABLE;
        }
        const std::string where = "camera:" + source.describe();
        const auto stop = [this] { return stopped(); };
        // The window's pace: full steps while something new is in view, a background step every
        // two seconds otherwise. Frames in between are only sketched.
        Pace pace;
        for (long long i = 0;; ++i) {
            const std::optional<CapturedFrame> frame = feed->next_frame(stop);
            if (!frame) break;
            pace.saw(sketch_scene(frame->picture.small), std::chrono::system_clock::now());
            if (!pace.step_due(std::chrono::system_clock::now())) continue;
            pace.step_started(std::chrono::system_clock::now());
            session_.set_position(where, i);
            session_.step(frame->full());
            pace.step_ended(session_.last_tally(), std::chrono::system_clock::now());
            report_losses(where, i);
            flush_reads();
            std::this_thread::sleep_for(ScanSession::FRAME_INTERVAL);
        }
        finish_csv_log();
        report_output_failure();
        finish_publishing();
        return exit_status();
    }

    int exit_status() const {
        if (reads_lost_) return EXIT_READS_LOST;
        if (unreadable_) return EXIT_SOME_UNREADABLE;
        return reads_wait_ ? EXIT_READS_WAIT : EXIT_ALL_READ;
    }

    // Every read lost to a failure is said: on standard error, and as a record with --json.
    void report_losses(const std::string& path, long long frame) {
        for (LostReads& lost : session_.take_losses()) {
            reads_lost_ = true;
            // Engine messages may end in a line break of their own.
            while (!lost.why.empty() && std::isspace(static_cast<unsigned char>(lost.why.back())))
                lost.why.pop_back();
            report_error(path + ": frame " + std::to_string(frame) + ": " + lost.engine +
                         ": reads lost: " + lost.why);
            if (options_.json) out_.write(lost_line(path, frame, lost.engine, lost.why));
        }
    }

    // An interrupt, or an output that can no longer take the reads.
    bool stopped() const { return g_interrupted || out_.failed(); }

    void report_output_failure() {
        if (out_.failed()) fail("standard output could not be written: " + out_.error());
    }

    void flush_reads() {
        CollectingSink& sink = session_.sink();
        for (const ToolRead& r : sink.reads) out_.write(options_.json ? json_line(r) : tab_line(r));
        sink.reads.clear();
        report_csv_errors();
    }

    void report_csv_errors() {
        CollectingSink& sink = session_.sink();
        for (const std::string& e : sink.csv_errors) report_error("CSV log: " + e);
        sink.csv_errors.clear();
    }

    void evaluate(const std::filesystem::path& path, double ms) {
        // An evaluation that also logs must not lose rows silently.
        report_csv_errors();
        const auto expected = expected_text_for(path);
        const auto also = also_texts_for(path);
        for (std::size_t run = 0; run < outcomes_.size(); ++run) {
            std::vector<PublishedText> published;
            for (const ToolRead& r : session_.sink(run).reads)
                published.push_back({r.read.data, r.engine});
            session_.sink(run).reads.clear();
            if (expected) outcomes_[run].push_back(judge(path, *expected, also, published, ms));
        }
        if (!expected)
            return fail(path.string() + ": no expected text (" + path.stem().string() +
                        ".txt) beside it");
        out_.write(verdict_line(outcomes_.front().back()));
    }

    void finish_evaluation() {
        std::string table = summary_table(outcomes_.front());
        table.pop_back();
        out_.write(table);
        out_.write(figures_header());
        for (std::size_t run = 0; run < outcomes_.size(); ++run)
            out_.write(figures_line(run_names_[run], outcomes_[run]));
        if (!options_.csv_report) return;
        std::ofstream report(*options_.csv_report, std::ios::binary | std::ios::trunc);
        report << csv_report(outcomes_.front());
        if (!report.flush()) fail(*options_.csv_report + ": the report could not be written");
    }

    void fail(const std::string& what) {
        report_error(what);
        unreadable_ = true;
    }

    // Named or found in a folder, a file that is neither is said the same way.
    void skip(const std::filesystem::path& path, const std::string& why) {
        ++skipped_;
        fail(path.string() + ": skipped: " + why);
    }

    static bool empty_file(const std::filesystem::path& path) {
        std::error_code ec;
        return std::filesystem::file_size(path, ec) == 0 && !ec;
    }

    static void show_progress(std::size_t done, std::size_t total,
                              std::chrono::steady_clock::time_point started) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(g_errors, "\r%zu/%zu files, %.1f s", done, total, elapsed);
        std::fflush(g_errors);
    }

    const ScanOptions& options_;
    ScanSession session_;
    std::vector<std::string> run_names_;
    std::vector<std::vector<ImageOutcome>> outcomes_;  // per acceptance run
    LineWriter& out_;
    ReadOutbox* outbox_;  // none without --publish
    bool unreadable_ = false;
    bool reads_wait_ = false;
    bool reads_lost_ = false;
    std::size_t skipped_ = 0;
};

// The acceptance runs of an evaluation: the rules chosen, and with --compare-rules no rules
// and every rule switched off alone beside it.
std::vector<std::pair<std::string, unsigned>> acceptance_runs(const ScanOptions& options) {
    std::vector<std::pair<std::string, unsigned>> runs = {{"rules as chosen", options.rules}};
    if (!options.compare_rules) return runs;
    runs = {{"all rules", ALL_SCREEN_RULES}, {"no rules", 0}};
    for (const ScreenRuleName& r : SCREEN_RULES)
        runs.push_back({"without " + std::string(r.name),
                        ALL_SCREEN_RULES & ~static_cast<unsigned>(r.rule)});
    return runs;
}

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = parse_scan_options(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        if (error->message.empty()) {
            std::fputs(USAGE, stdout);
            return EXIT_ALL_READ;
        }
        report_error(error->message);
        std::fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    const ScanOptions& options = std::get<ScanOptions>(parsed);

    SessionConfig config;
    config.without = options.without;
    config.in_process = options.in_process;
    config.scan_area = options.scan_area;
    config.rule_sets.clear();
    std::vector<std::string> run_names;
    for (const auto& [name, rules] : acceptance_runs(options)) {
        run_names.push_back(name);
        config.rule_sets.push_back(rules);
    }
    if (options.log_dir) config.log_dir = *options.log_dir;
    config.report_status = [](const std::string& text) { report_error(text); };
    if (options.settings_file) {
        const auto loaded = load_settings(*options.settings_file, config.settings);
        if (!loaded.file_found || !loaded.ok) {
            report_error(*options.settings_file + ": " +
                         (loaded.file_found ? loaded.error : "no such file"));
            return EXIT_USAGE;
        }
    }
    if (options.one_row_per_code) config.settings.one_row_per_code = *options.one_row_per_code;
    if (options.explain) config.explain = explain_on_standard_error;
    if (options.code39_full_ascii) config.settings.reads.code39_full_ascii = true;

    // Engines print to standard output themselves; keep it for the tool's own lines. Their
    // warnings on standard error are dropped too, unless asked for.
    LineWriter writer(take_standard_output());
    if (!options.engine_logs) g_errors = take_standard_error();
    set_flag_on_interrupt(g_interrupted);

    // Sending needs Qt's event machinery (its network access runs on the courier's thread);
    // the keyring's own warnings go where the engines' do.
    std::unique_ptr<QCoreApplication> qt;
    std::unique_ptr<ReadOutbox> outbox;
    if (options.publish) {
        static int qt_argc = 1;
        qt = std::make_unique<QCoreApplication>(qt_argc, argv);
        auto opened = open_publishing(options);
        if (const std::string* error = std::get_if<std::string>(&opened)) {
            report_error(*error);
            return EXIT_USAGE;
        }
        outbox = std::move(std::get<std::unique_ptr<ReadOutbox>>(opened));
    }

    try {
        return Scanner(options, config, std::move(run_names), writer, outbox.get()).run();
    } catch (const std::exception& e) {
        // The engines contain their own failures; what is left (the detectors cannot be created,
        // a frame cannot be preprocessed) ends the run with a line rather than an abort.
        report_error(e.what());
        return EXIT_SOME_UNREADABLE;
    }
}

}  // namespace
}  // namespace quorvel::scan

int main(int argc, char** argv) { return quorvel::scan::run(argc, argv); }
