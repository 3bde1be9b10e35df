#pragma once

#include <QString>
#include <filesystem>

#include "model/clock.h"

class QLabel;

namespace quorvel {

class CsvLog;

// Where today's rows go, in full, under the CSV folder setting.
void show_csv_place(QLabel& label, const CsvLog& log, TimePoint now);

// Opens the folder in the desktop's file manager; the failure in words, empty on success.
QString open_folder(const std::filesystem::path& folder);

}  // namespace quorvel
