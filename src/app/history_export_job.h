#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "results/history/history_store.h"
#include "results/history_export.h"

namespace quorvel {

// One run of "エクスポート…" on a thread of its own, so that the window keeps answering while a
// large history is written. The rows come either as given (rows of the table) or from the
// history file, read through a connection of the thread's own. The file is written whole or not
// at all: on any failure an existing file at the place is left as it was.
class HistoryExportJob {
  public:
    // Rows between two progress reports.
    static constexpr std::int64_t PROGRESS_EVERY = 2000;

    struct Rows {
        std::vector<StoredRead> given;   // used when `store_file` is empty
        std::filesystem::path store_file;
        HistoryFilter filter;
    };
    struct Outcome {
        std::optional<std::string> error;  // nothing: written
        std::int64_t rows = 0;
        std::filesystem::path file;
    };
    // Called on `receiver`'s thread (the GUI thread), and not at all once `receiver` is gone.
    struct Hooks {
        std::function<void(std::int64_t done, std::int64_t total)> progress;
        std::function<void(const Outcome&)> ended;
    };

    HistoryExportJob(QObject& receiver, Rows rows, std::filesystem::path file,
                     ExportFormat format, Hooks hooks);
    // Stops a run still going (nothing is written then) and waits for its thread.
    ~HistoryExportJob();
    HistoryExportJob(const HistoryExportJob&) = delete;
    HistoryExportJob& operator=(const HistoryExportJob&) = delete;

  private:
    void run();
    std::optional<std::string> collect(std::string& bytes, std::int64_t& rows);
    void post(std::function<void()> call);

    QObject& receiver_;
    Rows rows_;
    std::filesystem::path file_;
    ExportFormat format_;
    Hooks hooks_;
    std::atomic<bool> stop_{false};
    std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace quorvel
