#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "model/clock.h"

namespace quorvel {

// Outcome of appending one row, so the window can say when the log stops being written.
struct CsvWriteResult {
    bool ok = false;
    std::filesystem::path file;
    std::string error;  // empty when ok
    // Rows kept for a later write after this one, in order (this row too when it failed).
    std::size_t rows_waiting = 0;
};

// The daily scan log "scan_log_YYYYMMDD.csv": UTF-8 with one byte-order mark, a header row when
// the file is created, CR LF row ends; opened, appended and closed for every row, never rewritten.
// Other copies of the program may write the same file at the same time.
class CsvLog {
public:
    explicit CsvLog(std::filesystem::path directory = ".") : directory_(std::move(directory)) {}

    CsvWriteResult save_to_csv(TimePoint now, std::string_view data, std::string_view label) const;

    std::filesystem::path file_for(TimePoint now) const;
    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
};

// One CSV field: quoted only for comma, double quote, CR or LF, with inner quotes doubled.
std::string csv_field(std::string_view text);

// One data row: timestamp text, data and label as fields, ended by CR LF. Data and label are
// formula-neutralised.
std::string csv_row(TimePoint now, std::string_view data, std::string_view label);

// The same row for a timestamp text already written.
std::string csv_row_of(std::string_view timestamp, std::string_view data, std::string_view label);

// What a new log file begins with: the byte-order mark and the header row.
std::string csv_file_head();

// A field a spreadsheet would run as a formula gets a leading apostrophe.
std::string neutralise_formula(std::string_view data);

}  // namespace quorvel
