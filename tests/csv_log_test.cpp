#include <gtest/gtest.h>

#include <ctime>

#include "fixtures/pipeline_harness.h"
#include "fixtures/temp_dir.h"
#include "results/csv_log.h"
#include "results/publication.h"

namespace quorvel {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

const std::string BOM = "\xEF\xBB\xBF";
const std::string HEADER = "日時,読取データ,コード種別\r\n";

// A local time (CTest runs the suite with TZ=UTC).
TimePoint local_time(int y, int mo, int d, int h, int mi, int s, double fraction = 0.0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm));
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
    const std::string nul_payload("A\0B", 3);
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
        if (c.existing) write_bytes(file, *c.existing);
        CsvLog log(dir.path());
        const CsvWriteResult result = log.save_to_csv(t, c.data, "QR Code");
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.file, file);
        EXPECT_EQ(read_bytes(file), c.expected_file);
    }
}

TEST(CsvLog, ReadBeforeMidnightWrittenAfterGoesToTheEarlierDay) {
    TempDir dir;
    CsvLog log(dir.path());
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
    CsvLog log(dir / "not-a-folder");
    const CsvWriteResult result = log.save_to_csv(local_time(2025, 3, 7, 9, 0, 0), "ABC", "QR Code");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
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
    ASSERT_EQ(sink.reads.size(), 2u);
    EXPECT_EQ(sink.reads[0].timestamp_text, "2025-03-07 09:05:02");
    ASSERT_EQ(sink.csv_results.size(), 1u);
    EXPECT_TRUE(sink.csv_results[0].ok);
    EXPECT_EQ(read_bytes(dir / "scan_log_20250307.csv"),
              BOM + HEADER + "2025-03-07 09:05:02,DEF,QR Code\r\n");
}

}  // namespace
}  // namespace quorvel
