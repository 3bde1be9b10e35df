#pragma once

#include <string>
#include <vector>

#include "results/stored_read.h"

namespace quorvel {

// Formats of "エクスポート…".
enum class ExportFormat { Csv, JsonLines };

// The rows as a whole file: CSV exactly as the daily log writes them (byte-order mark, header,
// CR LF, the same three columns), or JSON Lines (time, data, label, and the GS1 fields of GS1
// data as `quorvel-scan --json` gives them).
std::string export_bytes(const std::vector<StoredRead>& rows, ExportFormat format);

// One row in each format, for writing in pieces.
std::string export_head(ExportFormat format);
std::string export_row(const StoredRead& row, ExportFormat format);

}  // namespace quorvel
