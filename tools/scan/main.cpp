// quorvel-scan: the window's decoding pipeline over images, folders, videos or a camera.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <QCoreApplication>

#include "platform/process.h"
#include "results/settings.h"
#include "scan/evaluation.h"
#include "scan/exit_status.h"
#include "scan/input_files.h"
#include "scan/live_camera.h"
#include "scan/noisy_burst.h"
#include "scan/ordered_output.h"
#include "scan/progress_line.h"
#include "scan/publishing.h"
#include "scan/read_output.h"
#include "scan/resume_file.h"
#include "scan/scan_options.h"
#include "scan/scan_session.h"
#include "scan/shard.h"
#include "scan/work_list.h"

namespace quorvel::scan {
namespace {

// A progress line for fewer files would be gone as soon as it is drawn.
constexpr std::size_t PROGRESS_MIN_FILES = 2;
constexpr const char* ERROR_PREFIX = "quorvel-scan: ";

std::atomic<bool> g_interrupted{false};
// The tool's own messages. The engines and OpenCV print warnings of their own on standard
// error; unless --engine-logs is given those are dropped and this stream keeps it for the tool.
std::FILE* g_errors = stderr;

void report_error(const std::string& what) {
    std::fprintf(g_errors, "%s%s\n", ERROR_PREFIX, what.c_str());
    std::fflush(g_errors);
}

// One read's decision and evidence, a line for standard error:
//   explain PATH frame N DECISION [RULE] ENGINE/VIEW LABEL TEXT (K views: ENGINES)
std::string explain_line(const std::string& path, const ReadExplanation& e) {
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
    return line;
}

// The one message for a tool copied without its worker program.
std::string missing_worker_message(const std::filesystem::path& looked_for) {
    return "the engine worker program was not found (looked for " + looked_for.string() +
           "). Copy quorvel-worker, which is built with quorvel-scan, to that place, or run "
           "with --in-process to read in this process.";
}

// What every job of a run shares: the inputs' lines in order, and an evaluation's outcomes.
struct SharedRun {
    OrderedOutput& output;
    // Per acceptance run, per input: how the input fared (nothing: not evaluated).
    std::vector<std::vector<std::optional<ImageOutcome>>> outcomes;
};

// One job: a session of its own (so engines of its own) that reads the inputs it is given.
class Scanner {
  public:
    Scanner(const ScanOptions& options, const SessionConfig& config, SharedRun& shared,
            ReadOutbox* outbox)
        : options_(options),
          session_(with_explainer(config)),
          shared_(shared),
          out_(*this),
          outbox_(outbox) {
        session_.set_observer(outbox_);
    }

    std::optional<std::filesystem::path> missing_worker() const {
        return session_.missing_worker();
    }

    // Reads input `index` of the run; its lines reach the output in their turn. With --json, an
    // input read to its end closes with a record of its own; one that could not be read, or was
    // cut short, has none, so --resume reads it again.
    void scan_input(std::size_t index, const InputFile& input) {
        begin_input(index);
        scan_input(input);
        if (options_.json && !options_.expect && !input_failed_ && !stopped())
            out_.write(done_line(input.path.string(), input_reads_));
        end_input();
    }

    // The end of a run, after every input: the CSV rows that still wait.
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

    const RunFindings& findings() const { return findings_; }
    std::size_t skipped() const { return skipped_; }

    // A camera read as the window reads it, by the live loop: the pace, frame steps and quick
    // looks. A video file given as the camera ends the run at its end. The camera is the run's
    // one input.
    void scan_camera(const CameraSource& source) {
        begin_input(0);
        const std::string where = "camera:" + source.describe();
        session_.set_position(where, 0);
        const LiveCameraEnd end = scan_live_camera(
            session_.live_pipeline(), session_.live_clock(), source,
            {[this, &where](const AdapterReads& reads, long long frame) {
                 session_.tag_reads(reads.adapter, frame);
                 // A step's engine that failed, or whose reads were cut, has said so.
                 if (reads.outcome.failed || !reads.outcome.failure.empty())
                     report_losses(where, frame);
                 flush_reads();
             },
             [this](const std::string& line) { error(line); },
             [this, &where](const std::string& what) { fail(where + ": " + what); },
             [this] { return stopped(); }});
        if (end == LiveCameraEnd::NotOpened)
            fail("camera " + source.describe() + " could not be opened");
        // Reads of an acceptance that failed half-way are printed too.
        flush_reads();
        end_input();
    }

  private:
    // The lines of the input being read, in its turn; between inputs, at once.
    class InputLines {
      public:
        explicit InputLines(Scanner& scanner) : scanner_(scanner) {}
        void write(const std::string& line) { scanner_.put_line(Stream::Out, line); }
        bool failed() const { return scanner_.shared_.output.failed(); }

      private:
        Scanner& scanner_;
    };

    SessionConfig with_explainer(SessionConfig config) {
        if (options_.explain)
            config.explain = [this](const std::string& path, const ReadExplanation& e) {
                put_line(Stream::Err, explain_line(path, e));
            };
        return config;
    }

    void begin_input(std::size_t index) {
        index_ = index;
        in_input_ = true;
        input_failed_ = false;
        input_reads_ = 0;
    }

    void end_input() {
        in_input_ = false;
        shared_.output.finish(index_, input_reads_);
    }

    void put_line(Stream stream, const std::string& line) {
        if (in_input_)
            shared_.output.write(index_, stream, line);
        else
            shared_.output.write_now(stream, line);
    }

    void error(const std::string& what) { put_line(Stream::Err, ERROR_PREFIX + what); }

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
                                 still);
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

    // Every read lost to a failure is said: on standard error, and as a record with --json.
    void report_losses(const std::string& path, long long frame) {
        for (LostReads& lost : session_.take_losses()) {
            findings_.reads_lost = true;
            // Engine messages may end in a line break of their own.
            while (!lost.why.empty() && std::isspace(static_cast<unsigned char>(lost.why.back())))
                lost.why.pop_back();
            error(path + ": frame " + std::to_string(frame) + ": " + lost.engine +
                  ": reads lost: " + lost.why);
            if (options_.json) out_.write(lost_line(path, frame, lost.engine, lost.why));
        }
    }

    // An interrupt, or an output that can no longer take the reads.
    bool stopped() const { return g_interrupted || out_.failed(); }

    void flush_reads() {
        CollectingSink& sink = session_.sink();
        for (const ToolRead& r : sink.reads) out_.write(options_.json ? json_line(r) : tab_line(r));
        count_reads(sink.reads.size());
        sink.reads.clear();
        report_csv_errors();
    }

    void count_reads(std::size_t reads) {
        input_reads_ += reads;
        if (reads > 0) findings_.any_read = true;
    }

    void report_csv_errors() {
        CollectingSink& sink = session_.sink();
        for (const std::string& e : sink.csv_errors) error("CSV log: " + e);
        sink.csv_errors.clear();
    }

    void evaluate(const std::filesystem::path& path, double ms) {
        // An evaluation that also logs must not lose rows silently.
        report_csv_errors();
        const auto expected = expected_text_for(path);
        const auto also = also_texts_for(path);
        count_reads(session_.sink().reads.size());
        for (std::size_t run = 0; run < shared_.outcomes.size(); ++run) {
            std::vector<PublishedText> published;
            for (const ToolRead& r : session_.sink(run).reads)
                published.push_back({r.read.data, r.engine});
            session_.sink(run).reads.clear();
            if (expected)
                shared_.outcomes[run][index_] = judge(path, *expected, also, published, ms);
        }
        if (!expected)
            return fail(path.string() + ": no expected text (" + path.stem().string() +
                        ".txt) beside it");
        out_.write(verdict_line(*shared_.outcomes.front()[index_]));
    }

    void fail(const std::string& what) {
        error(what);
        findings_.unreadable = true;
        input_failed_ = true;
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

    const ScanOptions& options_;
    ScanSession session_;
    SharedRun& shared_;
    InputLines out_;
    ReadOutbox* outbox_;  // none without --publish
    RunFindings findings_;
    std::size_t skipped_ = 0;
    std::size_t index_ = 0;  // the input being read
    bool in_input_ = false;
    bool input_failed_ = false;
    std::size_t input_reads_ = 0;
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

// An interrupt, or an output that can no longer take the reads.
bool run_stopped(const OrderedOutput& output) { return g_interrupted || output.failed(); }

// How many jobs read side by side. The CSV log and the outbox take rows in the order they come,
// and --continuous carries one input's memory into the next: those runs read with one job.
unsigned job_count(const ScanOptions& options, std::size_t inputs) {
    if (options.camera || options.continuous || options.log_dir || options.publish) return 1;
    const unsigned wanted =
        options.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<unsigned>(std::clamp<std::size_t>(inputs, 1, wanted));
}

// The inputs of this run: the paths, with the work list in place of "-", expanded; this shard's
// part of them; without the --resume file itself and the inputs it already answers.
std::vector<InputFile> inputs_of_run(const ScanOptions& options, const ResumeState* resume) {
    const std::vector<std::string> paths =
        with_work_list(options.paths, std::cin, options.nul_separated);
    std::vector<InputFile> inputs = expand_inputs(paths, options.expect);
    if (options.shard) inputs = inputs_of_shard(std::move(inputs), *options.shard);
    if (!resume) return inputs;
    std::erase_if(inputs, [&](const InputFile& input) {
        std::error_code ec;
        return resume->answered.contains(input.path.string()) ||
               std::filesystem::equivalent(input.path, *options.resume, ec);
    });
    return inputs;
}

// What the run is given beside its inputs.
struct RunSetup {
    const ScanOptions& options;
    SessionConfig config;
    std::vector<std::string> run_names;
    LineWriter& writer;
    std::string output_name;        // "standard output", or the --resume file
    ReadOutbox* outbox;             // none without --publish
    bool terminal = false;          // standard error is a terminal
    std::size_t earlier_reads = 0;  // of the inputs an earlier run answered (--resume)
};

// The inputs, each read by the next free job; an exception in one job ends the run.
void read_side_by_side(const std::vector<std::unique_ptr<Scanner>>& scanners,
                       const std::vector<InputFile>& inputs, const OrderedOutput& output) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> broken{false};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto job = [&](Scanner& scanner) {
        try {
            for (std::size_t i = next++; i < inputs.size() && !broken && !run_stopped(output);
                 i = next++)
                scanner.scan_input(i, inputs[i]);
        } catch (...) {
            const std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
            broken = true;
        }
    };
    std::vector<std::thread> others;
    for (std::size_t j = 1; j < scanners.size(); ++j)
        others.emplace_back(job, std::ref(*scanners[j]));
    job(*scanners.front());
    for (std::thread& t : others) t.join();
    if (failure) std::rethrow_exception(failure);
}

// The figures of an evaluation, from the outcomes in input order whichever job judged them.
void finish_evaluation(const RunSetup& setup, const SharedRun& shared, RunFindings& findings) {
    std::vector<std::vector<ImageOutcome>> outcomes;
    for (const auto& per_input : shared.outcomes) {
        outcomes.emplace_back();
        for (const auto& outcome : per_input)
            if (outcome) outcomes.back().push_back(*outcome);
    }
    std::string table = summary_table(outcomes.front());
    table.pop_back();
    setup.writer.write(table);
    setup.writer.write(figures_header());
    for (std::size_t run = 0; run < outcomes.size(); ++run)
        setup.writer.write(figures_line(setup.run_names[run], outcomes[run]));
    if (!setup.options.csv_report) return;
    std::ofstream report(*setup.options.csv_report, std::ios::binary | std::ios::trunc);
    report << csv_report(outcomes.front());
    if (!report.flush()) {
        report_error(*setup.options.csv_report + ": the report could not be written");
        findings.unreadable = true;
    }
}

// The end of every run, after its inputs: the CSV rows that still wait, the output, the outbox.
int finish_run(const RunSetup& setup, const std::vector<std::unique_ptr<Scanner>>& scanners,
               RunFindings findings, const std::optional<std::string>& skipped_line) {
    for (const auto& scanner : scanners) {
        scanner->finish_csv_log();
        const RunFindings& job = scanner->findings();
        findings.reads_lost |= job.reads_lost;
        findings.unreadable |= job.unreadable;
        findings.any_read |= job.any_read;
    }
    if (skipped_line) report_error(*skipped_line);
    if (setup.writer.failed()) {
        report_error(setup.output_name + " could not be written: " + setup.writer.error());
        findings.unreadable = true;
    }
    if (setup.outbox) {
        if (const auto waiting = finish_publishing(*setup.outbox, setup.options)) {
            report_error(*waiting);
            findings.reads_wait = true;
        }
    }
    findings.any_read |= setup.earlier_reads > 0;
    findings.no_code_ok = setup.options.no_code_ok;
    return exit_status(findings);
}

std::vector<std::unique_ptr<Scanner>> start_jobs(const RunSetup& setup, SharedRun& shared,
                                                 unsigned jobs) {
    SessionConfig config = setup.config;
    config.report_status = [&output = shared.output](const std::string& text) {
        output.write_now(Stream::Err, ERROR_PREFIX + text);
    };
    std::vector<std::unique_ptr<Scanner>> scanners;
    for (unsigned j = 0; j < jobs; ++j)
        scanners.push_back(std::make_unique<Scanner>(setup.options, config, shared, setup.outbox));
    return scanners;
}

int scan_camera(const RunSetup& setup) {
    OrderedOutput output(setup.writer, g_errors);
    SharedRun shared{output, {}};
    const auto scanners = start_jobs(setup, shared, 1);
    if (const auto worker = scanners.front()->missing_worker()) {
        report_error(missing_worker_message(*worker));
        return EXIT_READS_LOST;
    }
    scanners.front()->scan_camera(*setup.options.camera);
    return finish_run(setup, scanners, {}, std::nullopt);
}

int scan_paths(const RunSetup& setup, const ResumeState* resume) {
    const ScanOptions& options = setup.options;
    const std::vector<InputFile> inputs = inputs_of_run(options, resume);
    std::optional<ProgressLine> progress;
    if (setup.terminal && !options.quiet && inputs.size() >= PROGRESS_MIN_FILES)
        progress.emplace(g_errors, inputs.size());
    OrderedOutput output(setup.writer, g_errors, progress ? &*progress : nullptr);
    SharedRun shared{output, std::vector<std::vector<std::optional<ImageOutcome>>>(
                                 setup.run_names.size(),
                                 std::vector<std::optional<ImageOutcome>>(inputs.size()))};
    const auto scanners = start_jobs(setup, shared, job_count(options, inputs.size()));
    if (const auto worker = scanners.front()->missing_worker()) {
        report_error(missing_worker_message(*worker));
        return EXIT_READS_LOST;
    }
    try {
        read_side_by_side(scanners, inputs, output);
    } catch (...) {
        output.end_progress();  // before the line that says what went wrong
        throw;
    }
    output.end_progress();

    RunFindings findings;
    // An evaluation answers with its figures, code-free pictures or not.
    findings.any_read = options.expect;
    if (options.expect) finish_evaluation(setup, shared, findings);
    std::size_t skipped = 0;
    for (const auto& scanner : scanners) skipped += scanner->skipped();
    std::optional<std::string> skipped_line;
    if (skipped > 0)
        skipped_line = std::to_string(skipped) + " of " + std::to_string(inputs.size()) +
                       (inputs.size() == 1 ? " input" : " inputs") +
                       " skipped: neither a picture nor a video";
    return finish_run(setup, scanners, findings, skipped_line);
}

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = parse_scan_options(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        if (error->message.empty()) {
            std::printf("%s\n%s", USAGE, EXIT_STATUS_HELP);
            return EXIT_DONE;
        }
        report_error(error->message);
        std::fprintf(stderr, "%s\n%s", USAGE, EXIT_STATUS_HELP);
        return EXIT_USAGE;
    }
    const ScanOptions& options = std::get<ScanOptions>(parsed);

    SessionConfig config;
    config.without = options.without;
    config.in_process = options.in_process;
    config.live = options.camera.has_value();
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
    if (options.code39_full_ascii) config.settings.reads.code39_full_ascii = true;

    // An earlier run's output to go on with: read before anything is written to it.
    std::optional<ResumeState> resume;
    std::FILE* resume_file = nullptr;
    if (options.resume) {
        auto state = read_resume_file(*options.resume);
        if (const std::string* problem = std::get_if<std::string>(&state)) {
            report_error(*problem);
            return EXIT_SOME_UNREADABLE;
        }
        resume = std::get<ResumeState>(std::move(state));
        auto opened = open_resume_file(*options.resume, *resume);
        if (const std::string* problem = std::get_if<std::string>(&opened)) {
            report_error(*problem);
            return EXIT_SOME_UNREADABLE;
        }
        resume_file = std::get<std::FILE*>(opened);
        if (resume->file_bytes > resume->kept_bytes)
            report_error(*options.resume + ": " +
                         std::to_string(resume->file_bytes - resume->kept_bytes) +
                         " bytes after the last finished input removed (an input cut off "
                         "mid-write is read again)");
    }

    // Engines print to standard output themselves; keep it for the tool's own lines. Their
    // warnings on standard error are dropped too, unless asked for.
    const bool terminal = standard_error_is_terminal();
    std::FILE* standard_output = take_standard_output();
    LineWriter writer(resume_file ? resume_file : standard_output);
    if (!options.engine_logs) g_errors = take_standard_error();
    set_flag_on_interrupt(g_interrupted);

    // The live loop of a camera and sending need Qt's event machinery (the capture thread posts
    // its frames; sending's network access runs on the courier's thread); the keyring's own
    // warnings go where the engines' do.
    std::unique_ptr<QCoreApplication> qt;
    if (options.camera || options.publish) {
        static int qt_argc = 1;
        qt = std::make_unique<QCoreApplication>(qt_argc, argv);
    }
    std::unique_ptr<ReadOutbox> outbox;
    if (options.publish) {
        auto opened = open_publishing(options);
        if (const std::string* error = std::get_if<std::string>(&opened)) {
            report_error(*error);
            return EXIT_USAGE;
        }
        outbox = std::move(std::get<std::unique_ptr<ReadOutbox>>(opened));
    }

    try {
        const RunSetup setup{options,
                             config,
                             std::move(run_names),
                             writer,
                             options.resume ? *options.resume : "standard output",
                             outbox.get(),
                             terminal,
                             resume ? resume->reads : 0};
        return options.camera ? scan_camera(setup) : scan_paths(setup, resume ? &*resume : nullptr);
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
