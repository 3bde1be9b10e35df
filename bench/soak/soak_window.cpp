// Runs the real window offscreen for a long time with a video clip as its camera, starting the
// scan again whenever the clip ends, and prints memory and open descriptors once a minute.
// At the end it checks that the day's log holds exactly the rows the window published.
//
//   quorvel-soak CLIP MINUTES WORK_DIR
// WORK_DIR becomes the working directory (the log goes there). Lines on standard output:
//   sample,MINUTE,RSS_KB,FDS,WORKER_RSS_KB,ROWS,RESTARTS
//   result,ROWS_PUBLISHED,ROWS_LOGGED,MISMATCHES,ERROR_BOXES
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/barcode_scanner_app.h"
#include "app/left_panel.h"
#include "app/message_boxes.h"
#include "app/right_panel.h"
#include "app/root_window.h"
#include "child_processes.h"
#include "decode/engine_flags.h"
#include "fixtures/csv_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int SAMPLE_INTERVAL_MS = 60'000;
constexpr int RESTART_CHECK_MS = 1'000;

// Boxes that never wait for a click: a soak has nobody to answer them.
class CountingBoxes final : public quorvel::MessageBoxes {
  public:
    void error(const QString& title, const QString& text) override {
        std::fprintf(stderr, "error box: %s: %s\n", qPrintable(title), qPrintable(text));
        ++errors;
    }
    void information(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return false; }
    quorvel::SaveChoice ask_save_discard_cancel(const QString&, const QString&) override {
        return quorvel::SaveChoice::Discard;
    }
    int errors = 0;
};

long status_kb(const fs::path& status_file, const std::string& key) {
    std::ifstream in(status_file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++count;
    return count - 1;  // the one the listing itself holds
}

// Resident memory of the engine worker processes this process started.
long workers_rss_kb() {
    long total = 0;
    for (long pid : quorvel::bench::child_processes())
        total += status_kb(quorvel::bench::proc_file(pid, "status"), "VmRSS");
    return total;
}

std::string cell(const QTableWidget& sheet, int row, int column) {
    const QTableWidgetItem* item = sheet.item(row, column);
    return item ? item->text().toStdString() : std::string();
}

// Rows that differ between the table and the log, counting a missing or extra row as one each.
int mismatches(const QTableWidget& sheet, const std::vector<quorvel::testing::CsvRecord>& rows) {
    int wrong = std::abs(sheet.rowCount() - static_cast<int>(rows.size()));
    for (int r = 0; r < sheet.rowCount() && r < static_cast<int>(rows.size()); ++r) {
        const auto& logged = rows[static_cast<std::size_t>(r)];
        // The clip's payloads are plain ASCII, shown in the table as they are.
        if (logged.size() != 3 || logged[0] != cell(sheet, r, 0) ||
            logged[1] != cell(sheet, r, 1) || logged[2] != cell(sheet, r, 2))
            ++wrong;
    }
    return wrong;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorvel-soak CLIP MINUTES WORK_DIR\n");
        return 2;
    }
    const fs::path clip = fs::absolute(argv[1]);
    const int minutes = std::atoi(argv[2]);
    fs::create_directories(argv[3]);
    fs::current_path(argv[3]);
    qputenv("QT_QPA_PLATFORM", "offscreen");

    const quorvel::EngineFlags flags = quorvel::probe_engines();
    QApplication application(argc, argv);
    quorvel::RootWindow root;
    auto boxes = std::make_shared<CountingBoxes>();
    quorvel::AppServices services;
    services.flags = flags;
    services.settings_file = fs::current_path() / "settings.json";
    services.engine_workers = true;
    services.message_boxes = boxes;
    quorvel::BarcodeScannerApp scanner(root, std::move(services));
    root.set_close_handler([&scanner] { return scanner.on_closing(); });
    root.show();

    const quorvel::LeftPanel& left = scanner.left_panel();
    QTableWidget& sheet = *scanner.right_panel().sheet;
    left.camera_id_entry->setText(QString::fromStdString(clip.string()));
    if (!left.auto_save_check->isChecked()) left.auto_save_check->click();
    // A code seen again a second or more later is published again, so the log grows all along.
    if (!left.allow_duplicate_check->isChecked()) left.allow_duplicate_check->click();

    int restarts = -1;
    QTimer restart;
    QObject::connect(&restart, &QTimer::timeout, [&] {
        if (scanner.is_scanning()) return;
        ++restarts;
        left.start_button->click();
    });
    restart.start(RESTART_CHECK_MS);

    int minute = 0;
    const auto sample = [&] {
        std::printf("sample,%d,%ld,%d,%ld,%d,%d\n", minute, status_kb("/proc/self/status", "VmRSS"),
                    open_descriptors(), workers_rss_kb(), sheet.rowCount(), std::max(restarts, 0));
        std::fflush(stdout);
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ++minute;
        sample();
        if (minute >= minutes) {
            restart.stop();
            left.stop_button->click();
            QApplication::quit();
        }
    });
    sample();
    sampler.start(SAMPLE_INTERVAL_MS);
    QTimer::singleShot(0, [&] {
        ++restarts;
        left.start_button->click();
    });
    QApplication::exec();

    // Day by day: the names sort by date.
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(fs::current_path()))
        if (entry.path().filename().string().rfind("scan_log_", 0) == 0)
            logs.push_back(entry.path());
    std::sort(logs.begin(), logs.end());
    std::vector<quorvel::testing::CsvRecord> rows;
    for (const fs::path& log : logs) {
        std::ifstream in(log, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string text = bytes.str();
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        auto records = quorvel::testing::read_csv(text);
        if (!records || records->empty()) {
            std::fprintf(stderr, "%s is not whole CSV\n", log.c_str());
            return 1;
        }
        rows.insert(rows.end(), records->begin() + 1, records->end());  // after the header
    }
    const int wrong = mismatches(sheet, rows);
    std::printf("result,%d,%zu,%d,%d\n", sheet.rowCount(), rows.size(), wrong, boxes->errors);
    return wrong == 0 ? 0 : 1;
}
