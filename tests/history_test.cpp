/*
 * Tests the read history at three levels: the SQLite store alone, the bytes of an export, and the
 * window that shows, searches, clears and exports it. Rows go into a file in a temporary folder,
 * and opening the same path a second time plays the part of a restart. The window tests hand that
 * path to the rig through AppServices, queue reads, start scanning, and then compare the table
 * with the store. In each test the folder is declared before whatever uses its file, so it is
 * destroyed last.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/history_keeper.h"
#include "app/history_sheet.h"
#include "results/history/history_store.h"
#include "results/history_export.h"
#include "window_rig.h"

namespace quorvel {
namespace {

using namespace std::string_literals;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Given to every open() here; the rows carry their own fixed times, so no expectation names it.
const TimePoint NOW = std::chrono::system_clock::now();

// The id is left at 0. Rows read back carry the id the store gave them, and paging goes by that
// one.
StoredRead stored(std::string time, std::string data, std::string label, bool gs1 = false) {
    return {0, std::move(time), std::move(data), std::move(label), gs1};
}

// Keeps only the data, in row order, so comparisons need not know the ids.
std::vector<std::string> data_of(const std::vector<StoredRead>& rows) {
    std::vector<std::string> out;
    for (const StoredRead& r : rows) out.push_back(r.data);
    return out;
}

TEST(HistoryStore, KeepsReadsAcrossOpeningsAndPagesThemNewestLast) {
    testing::qt_application();  // Qt loads its SQL drivers through the application
    TempDir dir;
    const auto file = dir / "history.sqlite";
    {
        // Scoped, so this store is gone before the second one opens the file: what that one finds
        // must come from disk.
        HistoryStore store("t1");
        ASSERT_TRUE(store.open(file, NOW).ok);
        // The rows are picked for the searches below: a NUL inside the data, which the s suffix
        // keeps in the string, and both SQL wildcards in one value.
        ASSERT_TRUE(store.add_all({stored("2025-03-06 10:00:00", "A1", "QRCode"),
                                   stored("2025-03-06 10:00:01", "B\0x"s, "Code128"),
                                   stored("2025-03-07 09:00:00", "50%_off", "QR Code")}));
        ASSERT_TRUE(store.add(stored("2025-03-07 09:00:01", "A2", "EAN13")).has_value());
    }
    HistoryStore store("t2");
    ASSERT_TRUE(store.open(file, NOW).ok);
    EXPECT_EQ(store.count({}), 4);
    // The newest page, oldest first; the page above it.
    const auto last = store.newest({}, 0, 2);
    // An id of 0 asks for the newest rows; the page is cut from the end but listed oldest first.
    EXPECT_EQ(data_of(last), (std::vector<std::string>{"50%_off", "A2"}));
    // The id is an exclusive upper bound: "50%_off" itself is not repeated, and a limit of 10
    // simply returns the two rows left.
    EXPECT_EQ(data_of(store.newest({}, last.front().id, 10)),
              (std::vector<std::string>{"A1", "B\0x"s}));
    // Search: data, label, date; letter case of A-Z ignored; "%" and "_" are plain characters.
    EXPECT_EQ(store.count({"a"}), 2);
    // Found in the labels alone, "QRCode" and "QR Code"; no data holds it.
    EXPECT_EQ(store.count({"qr"}), 2);
    EXPECT_EQ(store.count({"2025-03-06"}), 2);
    EXPECT_EQ(store.count({"%_"}), 1);
    // As a LIKE wildcard "_" would match all four rows; as a plain character it is only in
    // "50%_off".
    EXPECT_EQ(store.count({"_"}), 1);
    std::vector<std::string> all;
    ASSERT_TRUE(
        store.for_each({"2025-03-07"}, [&](const StoredRead& r) { all.push_back(r.data); }));
    EXPECT_EQ(all, (std::vector<std::string>{"50%_off", "A2"}));
    ASSERT_TRUE(store.clear());
    EXPECT_EQ(store.count({}), 0);
}

TEST(HistoryStore, ADamagedFileIsSetAsideAndANewHistoryBegins) {
    testing::qt_application();
    TempDir dir;
    const auto file = dir / "history.sqlite";
    // Begins with the real SQLite signature, so looking at the first bytes alone would not reveal
    // the damage. The s suffix keeps the text after the NUL.
    const std::string garbage =
        "SQLite format 3\0 but nothing after it is a database"s + std::string(5000, '\x55');
    write_bytes(file, garbage);
    HistoryStore store("t3");
    const HistoryStore::Opened opened = store.open(file, NOW);
    ASSERT_TRUE(opened.ok) << opened.error;
    ASSERT_FALSE(opened.set_aside.empty());
    // The damaged file is kept byte for byte under its new name, not repaired or emptied.
    EXPECT_EQ(read_bytes(opened.set_aside), garbage);
    EXPECT_TRUE(store.add(stored("2025-03-07 09:00:00", "X", "QRCode")).has_value());
}

TEST(HistoryExport, CsvAsTheDailyLogAndJsonLinesWithGs1Fields) {
    const std::vector<StoredRead> rows = {
        stored("2025-03-07 09:05:02", "a,\"b\"\r\nc", "QR Code"),
        stored("2025-03-07 09:05:03", "=1+1", "QRCode"),
        stored("2025-03-07 09:05:04", "0109501101530003172612311012345", "Code128", true),
        stored("2025-03-07 09:05:05", "0109501101530004", "DataMatrix", true),
    };
    // A comma, quote or line break puts a field in quotes, with inner quotes doubled. "=1+1" gets
    // an apostrophe, so a spreadsheet takes it as text and not as a formula. The GS1 flag changes
    // nothing here.
    EXPECT_EQ(export_bytes(rows, ExportFormat::Csv),
              "\xEF\xBB\xBF日時,読取データ,コード種別\r\n"
              "2025-03-07 09:05:02,\"a,\"\"b\"\"\r\nc\",QR Code\r\n"
              "2025-03-07 09:05:03,'=1+1,QRCode\r\n"
              "2025-03-07 09:05:04,0109501101530003172612311012345,Code128\r\n"
              "2025-03-07 09:05:05,0109501101530004,DataMatrix\r\n");
    const std::string lines = export_bytes(rows, ExportFormat::JsonLines);
    std::vector<nlohmann::json> records;
    // Splitting at "\n" is sound because JSON escapes the line break inside the first row's data.
    // Text after the last newline would not be parsed, so each record must end with one.
    for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
        records.push_back(nlohmann::json::parse(lines.substr(at, end - at)));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["data"], "a,\"b\"\r\nc");
    EXPECT_FALSE(records[0].contains("gs1"));
    // Index 1 is the second field: the data reads as (01), (17), (10).
    EXPECT_EQ(records[2]["gs1"][1],
              nlohmann::json::parse(R"({"ai":"17","name":"USE BY or EXPIRY","value":"261231"})"));
    // The GTIN ends in 4 where its check digit is 3, so the record gives the reason.
    EXPECT_EQ(records[3]["gs1_error"], "(01) wrong check digit");
}

// The window tests run with TZ=UTC.
const TimePoint READ_TIME = std::chrono::sys_days{std::chrono::year{2025} / 3 / 7} +
                            std::chrono::hours(9) + std::chrono::minutes(5) +
                            std::chrono::seconds(2);

// Builds what a decoder would hand over; members not set here keep their defaults.
RawResult read_of(std::string data, std::string label,
                  std::optional<Polygon> polygon = std::nullopt) {
    RawResult r;
    r.data = std::move(data);
    r.type_name = std::move(label);
    r.polygon = std::move(polygon);
    return r;
}

// Yesterday's reads are in the table after a restart, though not in the repeat memory: the same
// code held up again is a new read. The clear empties the stored history too.
TEST(HistoryWindow, ReadsSurviveARestartWithoutFeedingTheRepeatMemory) {
    TempDir data;
    const auto file = data / "history.sqlite";
    const auto with_history = [&](AppServices& s) { s.history_file = file; };
    {
        testing::WindowRig rig(with_history);
        // Set before start(), which already decodes the first frame: both rows get this time.
        rig.clock->set(READ_TIME);
        // The inner braces are the reads of one frame, so start() alone brings both rows.
        rig.queued_reads = {
            {read_of("ABC", "QR Code", testing::SQUARE_640), read_of("DEF", "QR Code")}};
        rig.start();
        ASSERT_EQ(rig.right().sheet->rowCount(), 2);
    }
    // The first rig ended with its block; this one can know ABC and DEF only from the file.
    testing::WindowRig rig(with_history);
    QTableWidget& sheet = *rig.right().sheet;
    ASSERT_EQ(sheet.rowCount(), 2);
    EXPECT_EQ(sheet.item(0, HISTORY_DATA_COLUMN)->text(), QStringLiteral("ABC"));
    EXPECT_EQ(sheet.item(1, 0)->text(), QStringLiteral("2025-03-07 09:05:02"));
    // Stored rows go to the table alone, not to the result text or the registry.
    EXPECT_TRUE(rig.left().result_text->toPlainText().isEmpty());
    EXPECT_EQ(rig.app->pipeline().judge.registry.history_size(), 0u);

    // The same code at the very same time: had the restart filled the repeat memory, ABC would
    // count as a repeat and no third row would come.
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of("ABC", "QR Code")}};
    rig.start();
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_EQ(rig.app->history().store().count({}), 3);

    // The search runs on the stored history, the export writes what it shows.
    rig.app->history().search_field().setText(QStringLiteral("abc"));
    rig.app->history().search_now();
    // Lower-case "abc" finds both ABC rows and leaves DEF out. The table now holds only the
    // matches.
    EXPECT_EQ(sheet.rowCount(), 2);
    // Returns the error text, so an empty optional means success.
    ASSERT_FALSE(rig.app->history().export_to(data / "out.csv", ExportFormat::Csv));
    EXPECT_EQ(read_bytes(data / "out.csv"),
              "\xEF\xBB\xBF日時,読取データ,コード種別\r\n"
              "2025-03-07 09:05:02,ABC,QR Code\r\n"
              "2025-03-07 09:05:02,ABC,QR Code\r\n");
    sheet.selectRow(0);
    // The last argument limits the export to the selected rows: one line, though the search shows
    // two.
    ASSERT_FALSE(rig.app->history().export_to(data / "one.jsonl", ExportFormat::JsonLines, true));
    EXPECT_EQ(read_bytes(data / "one.jsonl"),
              "{\"time\":\"2025-03-07 09:05:02\",\"data\":\"ABC\",\"label\":\"QR Code\"}\n");

    // Must be set before the click, since the question is answered during it.
    rig.boxes->answer_yes = true;
    rig.right().clear_button->click();
    EXPECT_EQ(sheet.rowCount(), 0);
    EXPECT_EQ(rig.app->history().store().count({}), 0);
}

TEST(HistoryWindow, NothingIsStoredWhileKeepingIsOffAndSearchThenFiltersTheTable) {
    TempDir data;
    testing::WindowRig rig([&](AppServices& s) { s.history_file = data / "history.sqlite"; });
    // Switched off before the first frame, so neither read is written to the store.
    rig.left().keep_history_check->setChecked(false);
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of("ABC", "QR Code"), read_of("XYZ", "QR Code")}};
    rig.start();
    EXPECT_EQ(rig.app->history().store().count({}), 0);
    rig.app->history().search_field().setText(QStringLiteral("xyz"));
    rig.app->history().search_now();
    QTableWidget& sheet = *rig.right().sheet;
    // Both rows stay and the one that does not match is hidden. With an empty store there is
    // nothing to fill the table from, unlike the search in the test above, which changes the row
    // count.
    ASSERT_EQ(sheet.rowCount(), 2);
    EXPECT_TRUE(sheet.isRowHidden(0));
    EXPECT_FALSE(sheet.isRowHidden(1));
}

// Many pages: the newest are in view at once, older ones come as the table scrolls up.
TEST(HistoryWindow, OlderPagesLoadWhenTheTableIsScrolledToItsTop) {
    TempDir data;
    const auto file = data / "history.sqlite";
    {
        HistoryStore store("t4");
        ASSERT_TRUE(store.open(file, NOW).ok);
        std::vector<StoredRead> reads;
        // One full page and 20 rows more. All share one time, so their order must come from the
        // order of adding, not from the clock.
        for (int i = 0; i < HistoryKeeper::PAGE_ROWS + 20; ++i)
            reads.push_back(stored("2025-03-06 10:00:00", "R" + std::to_string(i), "QRCode"));
        ASSERT_TRUE(store.add_all(reads));
    }
    testing::WindowRig rig([&](AppServices& s) { s.history_file = file; });
    QTableWidget& sheet = *rig.right().sheet;
    ASSERT_EQ(sheet.rowCount(), HistoryKeeper::PAGE_ROWS);
    // The last row is the newest one; R0 to R19 are not loaded yet.
    EXPECT_EQ(sheet.item(sheet.rowCount() - 1, HISTORY_DATA_COLUMN)->text(),
              QString::fromStdString("R" + std::to_string(HistoryKeeper::PAGE_ROWS + 19)));
    // True while there were older rows to add. They go in above the others, so R0 becomes row 0;
    // the next call finds none and returns false.
    EXPECT_TRUE(rig.app->history().load_older());
    EXPECT_EQ(sheet.rowCount(), HistoryKeeper::PAGE_ROWS + 20);
    EXPECT_EQ(sheet.item(0, HISTORY_DATA_COLUMN)->text(), QStringLiteral("R0"));
    EXPECT_FALSE(rig.app->history().load_older());
}

// "エクスポート…" of a large history: the window keeps answering (a timer goes on ticking and
// the status line tells how far it is), and the file holds every row, in order.
TEST(HistoryWindow, ALargeExportRunsBesideTheEventLoopAndWritesEveryRow) {
    // Large enough that the export is still under way when start_export returns and the timer gets
    // to tick.
    constexpr int ROWS = 100000;
    TempDir data;
    const auto file = data / "history.sqlite";
    {
        HistoryStore store("t5");
        ASSERT_TRUE(store.open(file, NOW).ok);
        std::vector<StoredRead> reads;
        for (int i = 0; i < ROWS; ++i)
            reads.push_back(stored("2025-03-06 10:00:00", "R" + std::to_string(i), "QRCode"));
        ASSERT_TRUE(store.add_all(reads));
    }
    testing::WindowRig rig([&](AppServices& s) { s.history_file = file; });
    HistoryKeeper& history = rig.app->history();
    int ticks_while_exporting = 0;
    bool progress_shown = false;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks before and after the export do not count, so the number shows that the event loop
        // ran during it.
        if (!history.exporting()) return;
        ++ticks_while_exporting;
        if (rig.app->status_line().text().contains(QStringLiteral("履歴をエクスポート中…")))
            progress_shown = true;
    });
    ticker.start();

    // Two layers: the outer is empty until the callback has run, the inner is empty on success and
    // holds the error text otherwise.
    std::optional<std::optional<std::string>> ended;
    ASSERT_TRUE(history.start_export(data / "all.csv", ExportFormat::Csv, false,
                                     [&](const std::optional<std::string>& error) {
                                         ended = error;
                                     }));
    // Back at once, with the rows still being written; one export at a time.
    EXPECT_TRUE(history.exporting());
    EXPECT_FALSE(history.export_button().isEnabled());
    // Refused by its return value while the first is running; it must neither queue nor disturb
    // that one.
    EXPECT_FALSE(history.start_export(data / "other.csv", ExportFormat::Csv));
    // Waiting runs the event loop, which the ticker needs; the long limit is only a ceiling for
    // slow machines.
    ASSERT_TRUE(testing::wait_until([&] { return ended.has_value(); }, std::chrono::seconds(120)));
    ticker.stop();
    // The text is streamed only if the check fails, and then the inner optional holds one, so the
    // double dereference is valid.
    EXPECT_FALSE(*ended) << **ended;
    EXPECT_GT(ticks_while_exporting, 0);
    EXPECT_TRUE(progress_shown);
    EXPECT_TRUE(history.export_button().isEnabled());
    // The result message replaces the progress text, with the row count grouped in thousands.
    EXPECT_EQ(rig.app->status_line().text(),
              QStringLiteral("100,000 行を %1 にエクスポートしました")
                  .arg(QString::fromStdString((data / "all.csv").string())));

    const std::string written = read_bytes(data / "all.csv");
    const std::string head = "\xEF\xBB\xBF日時,読取データ,コード種別\r\n";
    ASSERT_TRUE(written.starts_with(head + "2025-03-06 10:00:00,R0,QRCode\r\n"));
    EXPECT_TRUE(written.ends_with(",R99999,QRCode\r\n"));
    std::size_t lines = 0;
    // Counts line ends, stepping over both characters of each: the header and 100,000 rows give
    // 100,001.
    for (std::size_t at = written.find("\r\n"); at != std::string::npos;
         at = written.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(ROWS) + 1);
    // Success is told in the status line alone, without a box.
    EXPECT_TRUE(rig.boxes->shown.empty());
}

// A file that cannot be written: the user is told why, in Japanese, and the history is whole.
TEST(HistoryWindow, AFailedExportSaysWhyAndLosesNothing) {
    TempDir data;
    testing::WindowRig rig([&](AppServices& s) { s.history_file = data / "history.sqlite"; });
    rig.clock->set(READ_TIME);
    rig.queued_reads = {{read_of("ABC", "QR Code")}};
    rig.start();
    HistoryKeeper& history = rig.app->history();
    // A plain file where the path needs a folder: nothing can be created below it, whatever rights
    // the user has.
    write_bytes(data / "a-file", "not a folder");
    // Starting still succeeds; the failure shows up later, in a box and not in the return value.
    ASSERT_TRUE(history.start_export(data / "a-file" / "out.csv", ExportFormat::Csv));
    ASSERT_TRUE(testing::wait_until([&] { return !history.exporting(); }));
    ASSERT_EQ(rig.boxes->shown.size(), 1u);
    EXPECT_EQ(rig.boxes->shown[0].kind, "error");
    EXPECT_TRUE(rig.boxes->shown[0].text.startsWith(QStringLiteral("エクスポートできませんでした: ")))
        << rig.boxes->shown[0].text.toStdString();
    EXPECT_TRUE(rig.boxes->shown[0].text.contains(
        QStringLiteral("書き出し先のファイルも履歴も変更していません。")));
    // A failed export must free the button as a finished one does, or no second try would be
    // possible.
    EXPECT_TRUE(history.export_button().isEnabled());
    EXPECT_EQ(history.store().count({}), 1);
    // The file standing in the way is left as it was, as the message promises.
    EXPECT_EQ(read_bytes(data / "a-file"), "not a folder");
}

}  // namespace
}  // namespace quorvel
