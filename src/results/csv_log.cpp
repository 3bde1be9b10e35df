/*
 * Builds the rows of the daily scan log and appends them to the file of the day. save_to_csv picks
 * the file from the given time, builds the row and hands it to append_log_record together with the
 * head a new file needs. Failures, exceptions included, come back in the result.
 */
#include "results/csv_log.h"

#include "decode/utf8.h"
#include "diagnostics/diagnostic_log.h"
#include "platform/guarded_files.h"
#include "results/timestamp.h"

namespace quorvel {

namespace {

constexpr std::string_view ROW_END = "\r\n";
constexpr std::string_view HEADER_ROW = "日時,読取データ,コード種別\r\n";
constexpr std::string_view FORMULA_PREFIXES = "=+-@\t\r";

}  // namespace

// Quotes only where needed: a"b becomes "a""b", while plain text is returned unchanged.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Looks at the first character only: =1+1 becomes '=1+1, and 1=1 stays.
std::string neutralise_formula(std::string_view data) {
    if (!data.empty() && FORMULA_PREFIXES.find(data.front()) != std::string_view::npos)
        return "'" + std::string(data);
    return std::string(data);
}

std::string csv_row(TimePoint now, std::string_view data, std::string_view label) {
    return csv_row_of(timestamp_text(now), data, label);
}

std::string csv_file_head() { return std::string(UTF8_BYTE_ORDER_MARK) + std::string(HEADER_ROW); }

std::string csv_row_of(std::string_view timestamp, std::string_view data, std::string_view label) {
    std::string row = csv_field(timestamp);
    row += ',';
    // Neutralised before quoting: in the other order =1,2 would already begin with a double quote
    // and its "=" would go unnoticed.
    row += csv_field(neutralise_formula(data));
    row += ',';
    // Labels come from the engines' own names, none of which starts a formula; a label is
    // guarded all the same, as it reaches the log from outside this program.
    row += csv_field(neutralise_formula(label));
    row += ROW_END;
    return row;
}

// The date comes from the row's own time, so a row written late still goes to the day of its scan.
std::filesystem::path CsvLog::file_for(TimePoint now) const {
    return directory_ / ("scan_log_" + format_local_time(now, "%Y%m%d") + ".csv");
}

CsvWriteResult CsvLog::save_to_csv(TimePoint now, std::string_view data,
                                   std::string_view label) const {
    // `ok` starts out false and is set only after the append, so every early way out reports a
    // failure.
    CsvWriteResult result;
    try {
        result.file = file_for(now);
        const std::string new_file_head = csv_file_head();
        const std::string row = csv_row(now, data, label);
        const LogRecord record{new_file_head, UTF8_BYTE_ORDER_MARK, row};
        if (auto error = append_log_record(result.file, record)) {
            result.error = *error;
            diag("[CSV保存エラー] " + result.file.string() + ": " + result.error);
            return result;
        }
        result.ok = true;
        diag("[CSV保存] " + result.file.filename().string() + " に保存しました");
    } catch (const std::exception& e) {
        result.error = e.what();
        diag(std::string("[CSV保存エラー] ") + e.what());
    }
    return result;
}

}  // namespace quorvel
