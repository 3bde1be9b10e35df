/*
 * Checks the daily CSV log down to its bytes, from a single row up to rows published from a queue.
 * Tests mostly work in a fresh temporary folder, call save_to_csv with a fixed time and compare
 * the resulting file, whose name comes from that time. Later ones put links, pipes or a size limit
 * in the way, or let several threads write at once. The Publication tests enter through
 * _push_result instead and compare what the recording sink heard with what reached the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <thread>

#include "fixtures/pipeline_harness.h"
#include "fixtures/temp_dir.h"
#include "results/csv_log.h"
#include "results/publication.h"

namespace quorvel {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// UTF-8 byte order mark. An existing empty file gets it too, but without the heading line.
const std::string BOM = "\xEF\xBB\xBF";
// Written only when the log file did not exist before; a file that is already there, even an empty
// one, gets no heading.
const std::string HEADER = "日時,読取データ,コード種別\r\n";

// A local time (CTest runs the suite with TZ=UTC).
TimePoint local_time(int y, int mo, int d, int h, int mi, int s, double fraction = 0.0) {
    std::tm tm{};
    // The tm fields count years from 1900 and months from 0, so March 2025 is stored as 125 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value leaves it to mktime to work out whether daylight saving applies.
    tm.tm_isdst = -1;
    const auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    // time_t holds whole seconds here, so the fraction is added afterwards.
    return t + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(fraction));
}

TEST(CsvLog, RowsAreAppendedByteForByte) {
    const TimePoint t = local_time(2025, 3, 7, 9, 5, 2);
    const std::string row_prefix = "2025-03-07 09:05:02,";
    struct Case {
        const char* what;
        std::optional<std::string> existing;  // file content before the write; nullopt: no file
        std::string data;
        std::string expected_file;
    };
    // The explicit length keeps the byte after the NUL; built from the bare literal, the string
    // would end at "A".
    const std::string nul_payload("A\0B", 3);
    // Two rules show in these rows. A field with a comma, quote, CR or LF is quoted and its inner
    // quotes are doubled. A field starting with =, +, -, @, tab or CR gets an apostrophe in front,
    // which goes inside the quotes where both rules apply: a CR followed by 1 becomes quote,
    // apostrophe, CR, 1, quote. A tab alone brings no quotes.
    const Case cases[] = {
        {"new file", std::nullopt, "ABC", BOM + HEADER + row_prefix + "ABC,QR Code\r\n"},
        {"existing non-empty file", std::string("x\r\n"), "ABC", "x\r\n" + row_prefix + "ABC,QR Code\r\n"},
        {"existing empty file", std::string(), "ABC", BOM + row_prefix + "ABC,QR Code\r\n"},
        {"comma", std::nullopt, "a,b", BOM + HEADER + row_prefix + "\"a,b\",QR Code\r\n"},
        {"quote", std::nullopt, "say \"hi\"", BOM + HEADER + row_prefix + "\"say \"\"hi\"\"\",QR Code\r\n"},
        {"CR and LF", std::nullopt, "l1\r\nl2", BOM + HEADER + row_prefix + "\"l1\r\nl2\",QR Code\r\n"},
        {"all at once", std::nullopt, "a,\"b\"\nc", BOM + HEADER + row_prefix + "\"a,\"\"b\"\"\nc\",QR Code\r\n"},
        {"formula =", std::nullopt, "=1+2", BOM + HEADER + row_prefix + "'=1+2,QR Code\r\n"},
        {"formula +", std::nullopt, "+1", BOM + HEADER + row_prefix + "'+1,QR Code\r\n"},
        {"formula -", std::nullopt, "-1", BOM + HEADER + row_prefix + "'-1,QR Code\r\n"},
        {"formula @", std::nullopt, "@SUM(A1)", BOM + HEADER + row_prefix + "'@SUM(A1),QR Code\r\n"},
        {"formula tab", std::nullopt, "\t1", BOM + HEADER + row_prefix + "'\t1,QR Code\r\n"},
        {"formula CR", std::nullopt, "\r1", BOM + HEADER + row_prefix + "\"'\r1\",QR Code\r\n"},
        {"NUL byte", std::nullopt, nul_payload, BOM + HEADER + row_prefix + nul_payload + ",QR Code\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto file = dir / "scan_log_20250307.csv";
        // No value and an empty text are different cases: the first leaves no file at all, the
        // second creates one of zero bytes.
        if (c.existing) write_bytes(file, *c.existing);
        CsvLog log(dir.path());
        const CsvWriteResult result = log.save_to_csv(t, c.data, "QR Code");
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.file, file);
        EXPECT_EQ(read_bytes(file), c.expected_file);
    }
}

TEST(CsvLog, ALabelNeverStartsAFormulaEither) {
    // Found by fuzzing: the label went into its field as it came.
    EXPECT_EQ(csv_row(local_time(2025, 3, 7, 9, 5, 2), "A", "-A\x02"),
              "2025-03-07 09:05:02,A,'-A\x02\r\n");
}

TEST(CsvLog, ReadBeforeMidnightWrittenAfterGoesToTheEarlierDay) {
    TempDir dir;
    CsvLog log(dir.path());
    // Seconds are cut, not rounded: 23:59:59.7 rounded up would land in the next day's file. The
    // day and the row's time both come from the time passed in, not from the moment of writing.
    const TimePoint read_time = local_time(2025, 3, 7, 23, 59, 59, 0.7);
    ASSERT_TRUE(log.save_to_csv(read_time, "X", "EAN-13").ok);
    ASSERT_TRUE(log.save_to_csv(read_time, "Y", "EAN-13").ok);
    EXPECT_EQ(read_bytes(dir / "scan_log_20250307.csv"),
              BOM + HEADER + "2025-03-07 23:59:59,X,EAN-13\r\n2025-03-07 23:59:59,Y,EAN-13\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "scan_log_20250308.csv"));
}

TEST(CsvLog, AFailedWriteIsReportedAndNothingElseHappens) {
    TempDir dir;
    write_bytes(dir / "not-a-folder", "x");  // a file where the folder should be
    // Building the log on a path that is no folder is allowed; the problem shows up in the result
    // of the write.
    CsvLog log(dir / "not-a-folder");
    const CsvWriteResult result = log.save_to_csv(local_time(2025, 3, 7, 9, 0, 0), "ABC", "QR Code");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

// Files this process writes stop growing at `bytes`, as on a full disk: a write across the
// limit is cut short by the kernel, and later ones fail.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Must come before the limit is lowered, because the default action of SIGXFSZ ends the
        // process. Ignored, it turns a write beyond the limit into an ordinary error.
        old_action_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit changes. An unprivileged process could not raise a lowered hard
        // limit again, and the destructor needs to go back.
        const rlimit limited{bytes, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undoes the steps in reverse: the old limit returns before the old signal action, so a write
    // in between cannot kill the process. Both settings belong to the whole process, hence the
    // short scope at the place of use.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_action_);
    }

private:
    rlimit old_{};
    void (*old_action_)(int) = nullptr;
};

// Every entry of a folder: links by target, regular files by content, others by kind.
std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& folder) {
    // A sorted map makes two snapshots comparable whatever order the directory iterator happens to
    // use.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Looks at the entry itself without following links, so a dangling link is recorded as a
        // link instead of as missing.
        const auto status = entry.symlink_status();
        std::string& shown = entries[entry.path().filename().string()];
        // A pipe ends up in the last branch and is not opened, since reading one without a writer
        // could block the test.
        if (std::filesystem::is_symlink(status))
            shown = "link to " + std::filesystem::read_symlink(entry.path()).string();
        else if (std::filesystem::is_regular_file(status))
            shown = "file " + read_bytes(entry.path());
        else
            shown = "kind " + std::to_string(static_cast<int>(status.type()));
    }
    return entries;
}

// Takes a snapshot of the folder, lets a write fail, and expects the same snapshot afterwards.
// Because a link's target lies in the same folder, the comparison also shows that run.sh kept its
// content and that new.sh was not created through the dangling link.
TEST(CsvLog, HostileFilesAreRefusedUntouchedAndTheLogRecoversFromAFullDisk) {
    const TimePoint t = local_time(2025, 3, 7, 9, 5, 2);
    const std::string earlier_rows = BOM + HEADER + "2025-03-07 09:05:02,ABC,QR Code\r\n";
    // A quoted field of 8 KB: cut in the middle, it would swallow every later row.
    const std::string big_data = "\"" + std::string(8192, '7') + ",\"";
    // The data has 8195 characters. Doubling its two quotes and adding the outer pair makes the
    // field 8199 bytes, far more than the 100 bytes left over in the first disk case.
    const std::string big_row = csv_row(t, big_data, "QR Code");
    using Prepare = std::function<void(const TempDir&, const std::filesystem::path& log)>;
    struct Case {
        const char* what;
        Prepare prepare;
        std::optional<rlim_t> disk_space;  // bytes a file may reach; nullopt: no limit
        // Empty for entries that stay in the way; the loop then skips the second write.
        std::string after_recovery;        // the file once a write can succeed again
    };
    // A limit of 10 bytes ends inside the heading line: 3 go to the byte order mark and 7 to the
    // heading. As no file existed before, none may be left behind. The pipe without a reader also
    // checks that the call returns, because a plain blocking open for writing would wait there.
    const Case cases[] = {
        {"link to a script elsewhere",
         [](const TempDir& dir, const auto& log) {
             write_bytes(dir / "run.sh", "#!/bin/sh\n");
             std::filesystem::create_symlink(dir / "run.sh", log);
         },
         std::nullopt, ""},
        {"dangling link",
         [](const TempDir& dir, const auto& log) {
             std::filesystem::create_symlink(dir / "new.sh", log);
         },
         std::nullopt, ""},
        {"FIFO nobody reads", [](const TempDir&, const auto& log) { ::mkfifo(log.c_str(), 0644); },
         std::nullopt, ""},
        {"folder", [](const TempDir&, const auto& log) { std::filesystem::create_directory(log); },
         std::nullopt, ""},
        {"disk full in the middle of a row",
         [&](const TempDir&, const auto& log) { write_bytes(log, earlier_rows); },
         earlier_rows.size() + 100, earlier_rows + big_row},
        {"disk full at the first row of the day", [](const TempDir&, const auto&) {}, 10,
         BOM + HEADER + big_row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto log_file = dir / "scan_log_20250307.csv";
        c.prepare(dir, log_file);
        const auto before = folder_snapshot(dir.path());
        CsvWriteResult result;
        {
            // The inner block lifts the limit before the checks and the recovery write below.
            std::optional<FileSizeLimit> limit;
            if (c.disk_space) limit.emplace(*c.disk_space);
            result = CsvLog(dir.path()).save_to_csv(t, big_data, "QR Code");
        }
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(folder_snapshot(dir.path()), before);  // no partial row, no stray file
        if (c.after_recovery.empty()) continue;
        // Uses a new CsvLog, so recovery rests on the state of the file and not on anything
        // remembered from the failed write.
        ASSERT_TRUE(CsvLog(dir.path()).save_to_csv(t, big_data, "QR Code").ok);
        EXPECT_EQ(read_bytes(log_file), c.after_recovery);
    }
}

TEST(CsvLog, AFifoWithAReaderGetsNothing) {
    TempDir dir;
    const auto log_file = dir / "scan_log_20250307.csv";
    ASSERT_EQ(::mkfifo(log_file.c_str(), 0644), 0);
    // Opening without blocking succeeds although no writer exists, and it keeps the read below
    // from waiting. With a reader in place, a writer could open the pipe successfully, so the
    // refusal cannot come from a failed open alone.
    const int reader = ::open(log_file.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const TimePoint t = local_time(2025, 3, 7, 9, 5, 2);
    EXPECT_FALSE(CsvLog(dir.path()).save_to_csv(t, "ABC", "QR Code").ok);
    char byte;
    // 0 means no writer is connected and -1 an error or nothing to read; only 1 would mean that a
    // byte came through.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
}

TEST(CsvLog, WritersAtOnceLeaveOneHeadAndEveryRowWhole) {
    constexpr int WRITERS = 3;
    constexpr int ROWS_EACH = 100;
    TempDir dir;
    const TimePoint t = local_time(2025, 3, 7, 9, 5, 2);
    // Rows larger than a page, the size at which unlocked appends were seen to interleave.
    auto data_of = [](int writer, int n) {
        // Writer and row number make each of the 300 texts unique, and the comma forces quoting,
        // so a row torn apart would also lose its closing quote.
        return std::to_string(writer) + "-" + std::to_string(n) + "," + std::string(7000, 'x');
    };
    std::vector<std::thread> writers;
    // Counted across the threads and checked once, after they have all been joined.
    std::atomic<int> failures{0};
    for (int w = 0; w < WRITERS; ++w)
        writers.emplace_back([&, w] {
            const CsvLog log(dir.path());  // each row its own open file, as in another process
            for (int n = 0; n < ROWS_EACH; ++n)
                if (!log.save_to_csv(t, data_of(w, n), "QR Code").ok) ++failures;
        });
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failures, 0);

    std::map<std::string, int> expected_rows;
    // Starts all expected rows at 0, so one that is missing from the file shows up as a wrong
    // count at the end.
    for (int w = 0; w < WRITERS; ++w)
        for (int n = 0; n < ROWS_EACH; ++n)
            expected_rows[csv_row(t, data_of(w, n), "QR Code")] = 0;
    const std::string bytes = read_bytes(dir / "scan_log_20250307.csv");
    ASSERT_TRUE(bytes.starts_with(BOM + HEADER));
    // Walks the file from the end of the heading, row by row. Searching for CR LF is enough only
    // because this data contains no line breaks. A second heading further down would not be found
    // among the expected rows and would fail as damage.
    for (std::size_t at = BOM.size() + HEADER.size(); at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "the file ends inside a row";
        const auto found = expected_rows.find(bytes.substr(at, end + 2 - at));
        ASSERT_NE(found, expected_rows.end()) << "damaged row at byte " << at;
        ++found->second;
        at = end + 2;
    }
    // Exactly 1 rules out both lost and doubled rows.
    for (const auto& [row, count] : expected_rows) EXPECT_EQ(count, 1) << row.substr(0, 40);
    EXPECT_EQ(folder_snapshot(dir.path()).size(), 1u);  // no temporary file left
}

TEST(Publication, AutoSaveDecidesWhetherTheLogIsTouched) {
    TempDir dir;
    testing::RecordingSink sink;
    Publisher publisher(sink, CsvLog(dir.path()));
    const TimePoint t = local_time(2025, 3, 7, 9, 5, 2);

    publisher.set_auto_save(false);
    publisher._push_result(t, "ABC", "QR Code");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(sink.csv_results.empty());

    publisher.set_auto_save(true);
    publisher._push_result(t, "DEF", "QR Code");
    // Both reads reach the sink, but only the second brings a CSV result. Switching auto-save on
    // does not write the earlier read after the fact, as the file below holds DEF alone.
    ASSERT_EQ(sink.reads.size(), 2u);
    EXPECT_EQ(sink.reads[0].timestamp_text, "2025-03-07 09:05:02");
    ASSERT_EQ(sink.csv_results.size(), 1u);
    EXPECT_TRUE(sink.csv_results[0].ok);
    EXPECT_EQ(read_bytes(dir / "scan_log_20250307.csv"),
              BOM + HEADER + "2025-03-07 09:05:02,DEF,QR Code\r\n");
}

// The window writes its rows on a thread of their own: the rows of a folder that fails and then
// recovers, while more keep coming, all reach the log once each, in the order published.
TEST(Publication, RowsWrittenOnTheirOwnThreadArriveInOrderThroughAFailingFolder) {
    TempDir dir;
    const auto folder = dir / "logs";
    write_bytes(folder, "a file where the folder should be");
    testing::RecordingSink sink;
    Publisher publisher(sink, CsvLog(folder));
    publisher.write_rows_on_own_thread();
    const TimePoint t = local_time(2025, 3, 7, 9, 5, 2);
    const auto data = [](int i) { return "ROW-" + std::to_string(i); };

    for (int i = 0; i < 50; ++i) publisher._push_result(t, data(i), "QR Code");
    // Waits for the writing thread to be done with the rows handed over, so the counts below are
    // steady. Rows that failed are kept, which is why all 50 are still waiting.
    publisher.settle_rows();
    EXPECT_EQ(publisher.rows_waiting(), 50u);
    ASSERT_FALSE(sink.csv_results.empty());
    EXPECT_FALSE(sink.csv_results.back().ok);
    EXPECT_EQ(sink.csv_results.back().rows_waiting, 50u) << "the status line says how many wait";

    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    // Called once the folder is usable and before new rows arrive. Rows 0 to 49 must still come
    // first in the file, although 50 to 99 are pushed while the thread may be writing.
    publisher.retry_waiting_rows();
    for (int i = 50; i < 100; ++i) publisher._push_result(t, data(i), "QR Code");
    // Asked for just before the thread ends: still written.
    publisher._push_result(t, data(100), "QR Code");
    // Has to write out what is queued before it returns; the file and the sink are read right
    // after it.
    publisher.stop_writing_thread();
    EXPECT_EQ(publisher.rows_waiting(), 0u);
    EXPECT_EQ(sink.csv_results.back().rows_waiting, 0u);
    std::string expected = BOM + HEADER;
    // Runs to 100 inclusive, so 101 rows are expected under a single heading.
    for (int i = 0; i <= 100; ++i) expected += "2025-03-07 09:05:02," + data(i) + ",QR Code\r\n";
    EXPECT_EQ(read_bytes(folder / "scan_log_20250307.csv"), expected);
}

}  // namespace
}  // namespace quorvel
