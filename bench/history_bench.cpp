// The lasting history at size: fills a history of 100,000 reads (or the count given), then
// times what the window does with it: opening it (integrity check and the newest page into the
// table), a search and loading an older page on its GUI thread, and exporting every read the
// search shows, as CSV and as JSON Lines, on the export's own thread, with the longest time the
// window's event loop went without a turn meanwhile. Prints one line per step.
//
//   quorvel-history-bench [READS]

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/history_keeper.h"
#include "app/history_sheet.h"
#include "app/message_boxes.h"
#include "results/history/history_store.h"
#include "results/timestamp.h"

namespace {

using quorvel::StoredRead;
using Clock = std::chrono::steady_clock;

constexpr int DEFAULT_READS = 100000;

class SilentBoxes final : public quorvel::MessageBoxes {
  public:
    void error(const QString&, const QString&) override {}
    void information(const QString&, const QString&) override {}
    bool ask_yes_no(const QString&, const QString&) override { return false; }
    quorvel::SaveChoice ask_save_discard_cancel(const QString&, const QString&) override {
        return quorvel::SaveChoice::Discard;
    }
};

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Reads like a day of a busy counter: GTINs with lots, QR texts, one read a second.
std::vector<StoredRead> generated_reads(int count) {
    std::vector<StoredRead> reads;
    reads.reserve(static_cast<std::size_t>(count));
    const auto start = std::chrono::system_clock::now() - std::chrono::seconds(count);
    for (int i = 0; i < count; ++i) {
        StoredRead r;
        r.timestamp_text = quorvel::timestamp_text(start + std::chrono::seconds(i));
        if (i % 3 == 0) {
            r.data = "01095011015300031726123110LOT" + std::to_string(i);
            r.label = "Code128";
            r.gs1 = true;
        } else {
            r.data = "https://example.org/item/" + std::to_string(i * 7919 % 1000003);
            r.label = "QRCode";
        }
        reads.push_back(std::move(r));
    }
    return reads;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : DEFAULT_READS;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quorvel-history-bench-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / quorvel::HistoryStore::FILE_NAME;

    {
        quorvel::HistoryStore store("fill");
        if (!store.open(file, std::chrono::system_clock::now()).ok) return EXIT_FAILURE;
        const auto start = Clock::now();
        if (!store.add_all(generated_reads(count))) return EXIT_FAILURE;
        std::printf("fill %d reads (one transaction)     %8.1f ms\n", count,
                    milliseconds_since(start));
        const auto one = Clock::now();
        store.add(generated_reads(1).front());
        std::printf("keep one read (as each publication) %8.2f ms\n", milliseconds_since(one));
    }
    std::printf("database size                       %8.1f MB\n",
                static_cast<double>(std::filesystem::file_size(file)) / 1e6);

    QTableWidget* sheet = quorvel::make_history_sheet(nullptr);
    SilentBoxes boxes;
    quorvel::SystemClock clock;
    quorvel::Settings settings;
    auto start = Clock::now();
    quorvel::HistoryKeeper keeper({*sheet, settings, boxes, clock, [](const QString&) {}}, file);
    std::printf("open and show the newest %d rows    %8.1f ms\n", sheet->rowCount(),
                milliseconds_since(start));

    start = Clock::now();
    keeper.load_older();
    std::printf("load an older page                  %8.1f ms\n", milliseconds_since(start));

    for (const char* text : {"LOT4242", "QRCode", "example.org/item/99"}) {
        keeper.search_field().setText(QString::fromLatin1(text));
        start = Clock::now();
        keeper.search_now();
        const double shown_ms = milliseconds_since(start);
        start = Clock::now();
        const auto matches = keeper.store().count({text});
        std::printf("search \"%s\": %lld matches, rows shown %8.1f ms, counted %8.1f ms\n", text,
                    static_cast<long long>(matches), shown_ms, milliseconds_since(start));
    }

    keeper.search_field().clear();
    keeper.search_now();
    sheet->clearSelection();
    for (const auto& [name, format] : {std::pair{"CSV", quorvel::ExportFormat::Csv},
                                       std::pair{"JSON Lines", quorvel::ExportFormat::JsonLines}}) {
        const std::filesystem::path out = folder / (std::string("export-") + name);
        // A timer of 1 ms: the longest gap between its turns is the longest the window froze.
        QTimer ticker;
        ticker.setInterval(1);
        auto last_tick = Clock::now();
        double longest_pause_ms = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest_pause_ms = std::max(longest_pause_ms, milliseconds_since(last_tick));
            last_tick = Clock::now();
        });
        ticker.start();
        start = Clock::now();
        last_tick = start;
        if (auto error = keeper.export_to(out, format)) {
            std::printf("export failed: %s\n", error->c_str());
            return EXIT_FAILURE;
        }
        const double export_ms = milliseconds_since(start);
        ticker.stop();
        std::printf("export all %d reads as %-10s  %8.1f ms (%.1f MB), longest window pause "
                    "%.1f ms\n",
                    count + 1, name, export_ms,
                    static_cast<double>(std::filesystem::file_size(out)) / 1e6, longest_pause_ms);
    }
    delete sheet;
    std::filesystem::remove_all(folder);
    return EXIT_SUCCESS;
}
