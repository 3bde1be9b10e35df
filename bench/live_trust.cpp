#include "live_trust.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "app/root_window.h"
#include "fixtures/csv_reader.h"
#include "live_window.h"
#include "scan/evaluation.h"
#include "scan/read_output.h"
#include "trust_clips.h"

namespace quorvel::bench {

namespace {

namespace fs = std::filesystem;

// The real photos as seen from the project folder, where make runs the benchmark.
constexpr const char* DEFAULT_PHOTO_FOLDER = "../shared/corpus/real-photos";
// A clip plays for four seconds; one that has not ended long after is stopped by hand.
constexpr std::chrono::seconds CLIP_TIME_LIMIT{30};

constexpr std::size_t SHOWN_TEXT_MAX = 60;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// What the log puts before a field a spreadsheet would run as a formula.
constexpr std::string_view FORMULA_PREFIXES = "=+-@\t\r";

struct TrustOptions {
    fs::path photos = DEFAULT_PHOTO_FOLDER;
    std::optional<fs::path> clips;
    std::string only;  // empty: every clip
};

std::optional<TrustOptions> parse(const std::vector<std::string>& args) {
    TrustOptions options;
    bool photos_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--clips" && i + 1 < args.size()) {
            options.clips = args[++i];
        } else if (args[i] == "--only" && i + 1 < args.size()) {
            options.only = args[++i];
        } else if (!args[i].starts_with("--") && !photos_given) {
            options.photos = args[i];
            photos_given = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

struct LoggedRow {
    std::string data;
    std::string label;
};

// The data as it was read: the log keeps a spreadsheet from running a read as a formula by
// putting an apostrophe before it.
std::string as_read(const std::string& field) {
    if (field.size() > 1 && field.front() == '\'' &&
        FORMULA_PREFIXES.find(field[1]) != std::string_view::npos)
        return field.substr(1);
    return field;
}

// Every row of the daily logs in `folder`, day by day; nothing when a log is not whole CSV.
std::optional<std::vector<LoggedRow>> logged_rows(const fs::path& folder) {
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("scan_log_")) logs.push_back(entry.path());
    std::sort(logs.begin(), logs.end());
    std::vector<LoggedRow> rows;
    for (const fs::path& log : logs) {
        std::ifstream in(log, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string text = bytes.str();
        if (text.starts_with(UTF8_BOM)) text.erase(0, UTF8_BOM.size());
        const auto records = testing::read_csv(text);
        if (!records || records->empty()) return std::nullopt;
        for (auto record = records->begin() + 1; record != records->end(); ++record) {
            if (record->size() != 3) return std::nullopt;
            rows.push_back({as_read((*record)[1]), as_read((*record)[2])});
        }
    }
    return rows;
}

enum class RowVerdict { Right, OtherCode, Wrong };

RowVerdict judge_row(const TrustClip& clip, const std::string& data) {
    if (!clip.expected.empty() && scan::read_matches(data, clip.expected)) return RowVerdict::Right;
    const auto matches = [&](const std::string& other) { return scan::read_matches(data, other); };
    if (std::any_of(clip.also.begin(), clip.also.end(), matches)) return RowVerdict::OtherCode;
    return RowVerdict::Wrong;
}

struct WrongRow {
    std::string clip;
    LoggedRow row;
    std::string expected;
};

struct GroupTally {
    int clips = 0, logged = 0, wrong_rows = 0, twice = 0;
};

// One code in two or more rows of a clip: as two spellings (a UPC-A as 12 and 13 digits) or
// logged again. The user's log then counts one code as two scans.
struct TwiceLogged {
    std::string clip;
    std::vector<LoggedRow> rows;
};

struct TrustFigures {
    int clips = 0, code_free_clips = 0, right_rows = 0, rows_on_code_free = 0;
    std::vector<WrongRow> wrong;
    std::vector<TwiceLogged> twice;
    std::vector<std::string> never_logged;
    std::vector<double> first_right_row_ms;
    std::map<std::string, GroupTally> groups;
};

// Plays one clip to its end (the window stops by itself at the end of a video file) and returns
// when each history row appeared; each read is a history row and a log row, in the same order.
std::vector<SteadyClock::time_point> play(BarcodeScannerApp& app, const TrustClip& clip) {
    app.clear_history();
    const QTableWidget& sheet = *app.right_panel().sheet;
    std::vector<SteadyClock::time_point> inserted;
    const auto connection = QObject::connect(sheet.model(), &QAbstractItemModel::rowsInserted,
                                             [&] { inserted.push_back(SteadyClock::now()); });
    start_clip(app, clip.path);
    const auto give_up = SteadyClock::now() + CLIP_TIME_LIMIT;
    while (app.is_scanning()) {
        run_event_loop_for(POLL_EVERY);
        if (SteadyClock::now() > give_up) {
            std::fprintf(stderr, "%s did not end: stopped\n", clip.name.c_str());
            app.left_panel().stop_button->click();
        }
    }
    wait_until_idle(app);
    QObject::disconnect(connection);
    return inserted;
}

// `rows_shown` are the times the clip's history rows appeared; `code_at` when the first frame
// with the code arrived.
void tally(const TrustClip& clip, const std::vector<LoggedRow>& rows,
           const std::vector<SteadyClock::time_point>& rows_shown,
           std::optional<SteadyClock::time_point> code_at, TrustFigures& f) {
    ++f.clips;
    GroupTally& group = f.groups[clip.group];
    ++group.clips;
    bool logged = false;
    std::vector<std::string> codes = clip.also;
    if (!clip.expected.empty()) codes.insert(codes.begin(), clip.expected);
    std::vector<std::vector<LoggedRow>> rows_of(codes.size());
    for (const LoggedRow& row : rows)
        for (std::size_t c = 0; c < codes.size(); ++c)
            if (scan::read_matches(row.data, codes[c])) {
                rows_of[c].push_back(row);
                break;
            }
    for (auto& code_rows : rows_of)
        if (code_rows.size() > 1) {
            f.twice.push_back({clip.name, std::move(code_rows)});
            ++group.twice;
        }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LoggedRow& row = rows[i];
        switch (judge_row(clip, row.data)) {
            case RowVerdict::Right:
                ++f.right_rows;
                if (!logged && code_at && i < rows_shown.size())
                    f.first_right_row_ms.push_back(ms_between(*code_at, rows_shown[i]));
                logged = true;
                break;
            case RowVerdict::OtherCode:
                break;
            case RowVerdict::Wrong:
                f.wrong.push_back({clip.name, row, clip.expected});
                ++group.wrong_rows;
                break;
        }
    }
    if (clip.expected.empty()) {
        ++f.code_free_clips;
        f.rows_on_code_free += static_cast<int>(rows.size());
        return;
    }
    if (logged) ++group.logged;
    if (!logged) f.never_logged.push_back(clip.name);
}

// A text on one line, and short enough that a long payload leaves the list readable.
std::string shown(const std::string& text) {
    const std::string line = scan::escape_field(text);
    return line.size() <= SHOWN_TEXT_MAX ? line : line.substr(0, SHOWN_TEXT_MAX) + "...";
}

void print(const TrustFigures& f) {
    const int with_code = f.clips - f.code_free_clips;
    std::printf("\nclips: %d (%d with a code, %d code-free)\n", f.clips, with_code,
                f.code_free_clips);
    std::printf("rows right: %d\n", f.right_rows);
    std::printf("rows wrong: %zu\n", f.wrong.size());
    for (const WrongRow& w : f.wrong)
        std::printf("  %s\t%s\t%s\texpected %s\n", w.clip.c_str(), shown(w.row.label).c_str(),
                    shown(w.row.data).c_str(),
                    w.expected.empty() ? "no code" : shown(w.expected).c_str());
    std::printf("codes logged twice: %zu\n", f.twice.size());
    for (const TwiceLogged& t : f.twice) {
        std::printf("  %s\t", t.clip.c_str());
        for (const LoggedRow& r : t.rows)
            std::printf("%s %s%s", shown(r.label).c_str(), shown(r.data).c_str(),
                        &r == &t.rows.back() ? "\n" : " | ");
    }
    std::printf("codes never logged: %zu of %d\n", f.never_logged.size(), with_code);
    for (const std::string& name : f.never_logged) std::printf("  %s\n", name.c_str());
    std::printf("rows on code-free clips: %d\n", f.rows_on_code_free);
    std::printf(
        "first frame with the code -> first right row: p50 %.0f ms, p95 %.0f ms (%zu clips)\n",
        percentile(f.first_right_row_ms, 0.5), percentile(f.first_right_row_ms, 0.95),
        f.first_right_row_ms.size());
    std::printf("\n%-18s %6s %7s %11s %13s\n", "group", "clips", "logged", "wrong rows",
                "logged twice");
    for (const auto& [name, g] : f.groups)
        std::printf("%-18s %6d %7d %11d %13d\n", name.c_str(), g.clips, g.logged, g.wrong_rows,
                    g.twice);
}

}  // namespace

int run_trust_bench(const std::vector<std::string>& args) {
    const auto options = parse(args);
    if (!options) {
        std::fputs(
            "usage: quorvel-live-bench --trust [PHOTO_FOLDER] [--clips CLIP_FOLDER] [--only "
            "TEXT]\n",
            stderr);
        return 2;
    }
    if (!fs::is_directory(options->photos)) {
        std::fprintf(stderr,
                     "no photo folder at %s: the real photos are kept outside the repository; "
                     "give their folder as the argument (make bench-trust TRUST_PHOTOS=...)\n",
                     options->photos.c_str());
        return 2;
    }
    const fs::path work = fs::temp_directory_path() /
                          ("quorvel-trust-" + std::to_string(QCoreApplication::applicationPid()));
    const fs::path clip_folder = options->clips.value_or(work / "clips");
    fs::create_directories(work);
    fs::create_directories(clip_folder);

    std::printf("writing the clips (photos from %s)...\n", options->photos.c_str());
    std::fflush(stdout);
    const auto writing = SteadyClock::now();
    const std::vector<TrustClip> clips =
        write_trust_clips(options->photos, clip_folder, options->only);
    std::printf("%zu clips of %dx%d, %d frames at %.0f fps, the code from frame %d (%.0f s)\n",
                clips.size(), CLIP_SIZE.width, CLIP_SIZE.height, CLIP_FRAMES, CLIP_FPS,
                CODE_FREE_FRAMES, ms_between(writing, SteadyClock::now()) / 1000.0);
    std::fflush(stdout);

    auto arrival = std::make_shared<std::atomic<long long>>(0);
    RootWindow root;
    TrustFigures figures;
    int status = 0;
    {
        BarcodeScannerApp app(root, window_services(work, arrival));
        root.show();
        // What users keep is the log: every row must reach it.
        app.left_panel().auto_save_check->setChecked(true);
        // "One code, one row" is judged as a user who logs codes runs the window.
        app.left_panel().one_row_per_code_check->setChecked(true);
        std::size_t rows_before = 0;
        for (const TrustClip& clip : clips) {
            *arrival = 0;
            const auto rows_shown = play(app, clip);
            // The log is written by a thread of its own: every row of the clip first.
            app.publisher().settle_rows();
            const auto rows = logged_rows(work);
            if (!rows) {
                std::fprintf(stderr, "the CSV log in %s is not whole CSV\n", work.c_str());
                status = 1;
                break;
            }
            if (rows->size() - rows_before != rows_shown.size())
                std::fprintf(stderr, "%s: %zu history rows but %zu log rows\n", clip.name.c_str(),
                             rows_shown.size(), rows->size() - rows_before);
            std::optional<SteadyClock::time_point> code_at;
            if (*arrival != 0) code_at = arrival_time(*arrival);
            tally(clip, {rows->begin() + static_cast<std::ptrdiff_t>(rows_before), rows->end()},
                  rows_shown, code_at, figures);
            rows_before = rows->size();
            std::printf(".");
            std::fflush(stdout);
        }
    }
    print(figures);
    fs::remove_all(work);
    return status;
}

}  // namespace quorvel::bench
