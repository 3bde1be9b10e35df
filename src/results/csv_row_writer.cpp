/*
 * Queues scan rows and writes them to the log in order, on the caller's thread or on a writer
 * thread woken through changed_. Both ways end in drain(), which holds writing_ for the whole
 * attempt and mutex_ only briefly. Where both are held, writing_ is taken first.
 */
#include "results/csv_row_writer.h"

#include <utility>

namespace quorvel {

CsvRowWriter::CsvRowWriter(CsvLog log, Report report)
    : report_(std::move(report)), log_(std::move(log)) {}

CsvRowWriter::~CsvRowWriter() { stop(); }

void CsvRowWriter::write_on_own_thread() {
    if (thread_.joinable()) return;
    // Cleared so that a thread can be started again after stop().
    quit_ = false;
    thread_ = std::thread([this] { serve(); });
}

// Must not be called from the writer thread, and so not from a report made there: a thread cannot
// join itself.
void CsvRowWriter::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void CsvRowWriter::set_log(CsvLog log) {
    const std::lock_guard lock(mutex_);
    log_ = std::move(log);
}

void CsvRowWriter::append(WaitingRow row) {
    {
        const std::lock_guard lock(mutex_);
        rows_.push_back(std::move(row));
    }
    retry();
}

std::size_t CsvRowWriter::retry() {
    if (!thread_.joinable()) return write_now();
    {
        const std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    changed_.notify_all();
    return waiting();
}

std::size_t CsvRowWriter::write_now() {
    if (const std::optional<CsvWriteResult> result = drain()) report_(*result);
    return waiting();
}

// Leaves log_ as it is and returns a failure instead of reporting it.
std::optional<CsvWriteResult> CsvRowWriter::write_to(const std::filesystem::path& directory) {
    std::optional<CsvWriteResult> last = drain(CsvLog(directory));
    if (last && !last->ok) return last;
    return std::nullopt;
}

std::size_t CsvRowWriter::waiting() const {
    const std::lock_guard lock(mutex_);
    return rows_.size();
}

void CsvRowWriter::settle() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !wanted_ && !busy_; });
}

std::optional<CsvWriteResult> CsvRowWriter::drain(const std::optional<CsvLog>& log) {
    // Without this, two threads could copy the same front row, write it twice and then remove two
    // rows.
    const std::lock_guard writing(writing_);
    CsvLog target;
    {
        const std::lock_guard lock(mutex_);
        target = log.value_or(log_);
    }
    std::optional<CsvWriteResult> last;
    for (;;) {
        WaitingRow row;
        {
            const std::lock_guard lock(mutex_);
            if (rows_.empty()) break;
            // Copied, and removed only after a good write, so a row that fails stays first.
            row = rows_.front();
        }
        // The file is written without the lock: a new row can be added meanwhile.
        last = target.save_to_csv(row.time, row.data, row.label);
        if (!last->ok) break;
        const std::lock_guard lock(mutex_);
        rows_.pop_front();
    }
    // After a good write the rows added meanwhile are the next attempt's, not waiting ones.
    if (last) last->rows_waiting = last->ok ? 0 : waiting();
    return last;
}

void CsvRowWriter::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return wanted_ || quit_; });
        // Asked to end: the rows asked for are written first.
        if (!wanted_) return;
        // Cleared before writing: a request that arrives during the write sets it again and gets
        // another pass.
        wanted_ = false;
        busy_ = true;
        lock.unlock();
        if (const std::optional<CsvWriteResult> result = drain()) report_(*result);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace quorvel
