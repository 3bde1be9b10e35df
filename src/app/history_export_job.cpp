/*
 * Reads history rows, builds the whole export text in memory and then writes it in one go, on a
 * worker thread that starts in the constructor. run() drives it: collect() fills the text from the
 * given rows or from the store, and the file is written only if that gave no error. Reports reach
 * the receiver through post(), and stop_ is the one signal sent to the worker.
 */
#include "app/history_export_job.h"

#include <QMetaObject>
#include <exception>

#include "platform/files.h"

namespace quorvel {

namespace {
// Each job's database connection has a name of its own.
std::atomic<int> next_connection{0};
}  // namespace

HistoryExportJob::HistoryExportJob(QObject& receiver, Rows rows, std::filesystem::path file,
                                   ExportFormat format, Hooks hooks)
    : receiver_(receiver),
      rows_(std::move(rows)),
      file_(std::move(file)),
      format_(format),
      hooks_(std::move(hooks)),
      thread_([this] { run(); }) {}

// post() queues its calls and does not wait for them, so the worker cannot be held up by the
// thread joining it here.
HistoryExportJob::~HistoryExportJob() {
    stop_ = true;
    thread_.join();
}

void HistoryExportJob::post(std::function<void()> call) {
    QMetaObject::invokeMethod(&receiver_, std::move(call), Qt::QueuedConnection);
}

std::optional<std::string> HistoryExportJob::collect(std::string& bytes, std::int64_t& rows) {
    bytes = export_head(format_);
    auto add = [&](const StoredRead& read, std::int64_t total) {
        bytes += export_row(read, format_);
        // With 4,500 rows, reports go out at 2,000 and 4,000; the final count comes with the
        // outcome. The call carries its own copy of the hook, so it can outlive the job.
        if (++rows % PROGRESS_EVERY == 0 && hooks_.progress)
            post([progress = hooks_.progress, rows, total] { progress(rows, total); });
    };
    if (rows_.store_file.empty()) {
        const auto total = static_cast<std::int64_t>(rows_.given.size());
        for (const StoredRead& read : rows_.given) {
            if (stop_) return "stopped";
            add(read, total);
        }
        return std::nullopt;
    }
    HistoryStore store("quorvel-history-export-" + std::to_string(++next_connection));
    if (!store.open_to_read(rows_.store_file)) return store.last_error();
    const std::int64_t total = store.count(rows_.filter);
    if (!store.for_each(rows_.filter, [&](const StoredRead& read) { add(read, total); }, &stop_))
        return store.last_error();
    return std::nullopt;
}

void HistoryExportJob::run() {
    Outcome outcome;
    outcome.file = file_;
    try {
        std::string bytes;
        outcome.error = collect(bytes, outcome.rows);
        if (!outcome.error) outcome.error = write_file_atomically(file_, bytes);
    } catch (const std::exception& e) {
        // Out of memory for a very large history, or the like: reported, nothing written.
        outcome.error = e.what();
    }
    if (stop_) return;
    // Unlike progress, this hook is called untested, so it must be set.
    post([ended = hooks_.ended, outcome] { ended(outcome); });
}

}  // namespace quorvel
