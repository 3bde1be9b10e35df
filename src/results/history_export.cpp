/*
 * Turns stored reads into export text, one row at a time or as a whole file. export_bytes() is the
 * head followed by each row, so writing the pieces in that order gives the same bytes.
 */
#include "results/history_export.h"

#include <nlohmann/json.hpp>

#include "results/csv_log.h"
#include "results/gs1_json.h"

namespace quorvel {

std::string export_head(ExportFormat format) {
    return format == ExportFormat::Csv ? csv_file_head() : std::string();
}

std::string export_row(const StoredRead& row, ExportFormat format) {
    if (format == ExportFormat::Csv) return csv_row_of(row.timestamp_text, row.data, row.label);
    // The ordered type keeps keys in the order they are added. Line breaks inside the data are
    // escaped by dump(), so each read stays on one line.
    nlohmann::ordered_json line;
    line["time"] = row.timestamp_text;
    line["data"] = row.data;
    line["label"] = row.label;
    if (row.gs1) add_gs1_json(row.data, line);
    // Bytes that are not UTF-8 become U+FFFD rather than breaking the line.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string export_bytes(const std::vector<StoredRead>& rows, ExportFormat format) {
    std::string bytes = export_head(format);
    for (const StoredRead& row : rows) bytes += export_row(row, format);
    return bytes;
}

}  // namespace quorvel
