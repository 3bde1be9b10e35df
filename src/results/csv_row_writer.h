#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "model/clock.h"
#include "results/csv_log.h"

namespace quorvel {

// A CSV row that the log could not take yet.
struct WaitingRow {
    TimePoint time;
    std::string data;
    std::string label;
};

// The rows of the scan log, appended in the order given. A row the log cannot take stays, and
// every later row waits behind it, until a later attempt writes them all in order: a row is never
// lost nor written out of turn. Rows are written on the caller's thread, or, once
// write_on_own_thread() was called, by a thread of their own, so that a slow disk or a network
// folder holds up nobody.
class CsvRowWriter {
  public:
    // Hears what every attempt that wrote or tried a row came to: on the thread that wrote.
    using Report = std::function<void(const CsvWriteResult&)>;

    CsvRowWriter(CsvLog log, Report report);
    // Ends the writer thread (stop()).
    ~CsvRowWriter();
    CsvRowWriter(const CsvRowWriter&) = delete;
    CsvRowWriter& operator=(const CsvRowWriter&) = delete;

    // From now on rows are written by a thread of their own.
    void write_on_own_thread();
    // The writer thread writes the rows it was asked to write and ends; rows are written on the
    // caller's thread again.
    void stop();

    // Where the waiting rows and the next ones go.
    void set_log(CsvLog log);

    // Adds a row behind the waiting ones and writes them (now, or on the writer thread).
    void append(WaitingRow row);
    // Tries the waiting rows again (now, or on the writer thread). Returns how many wait now.
    std::size_t retry();
    // Writes the waiting rows on this thread, after any write the writer thread is busy with.
    // Returns how many still wait.
    std::size_t write_now();
    // Writes the waiting rows into the daily log files of `directory` instead, on this thread.
    // Returns the failure that stopped it, or nothing when all went.
    std::optional<CsvWriteResult> write_to(const std::filesystem::path& directory);

    std::size_t waiting() const;
    // Waits until the writer thread has done everything it was asked to do.
    void settle() const;

  private:
    // Writes the waiting rows to `log` (none: the log set) until one fails; what the last
    // attempt came to, when one was made.
    std::optional<CsvWriteResult> drain(const std::optional<CsvLog>& log = std::nullopt);
    void serve();

    Report report_;
    mutable std::mutex mutex_;  // everything below but writing_ and thread_
    mutable std::condition_variable changed_;
    std::deque<WaitingRow> rows_;
    CsvLog log_;
    bool wanted_ = false;  // the writer thread has rows to write
    bool busy_ = false;    // the writer thread is writing
    bool quit_ = false;
    std::mutex writing_;  // one attempt at a time, so rows go in order
    std::thread thread_;
};

}  // namespace quorvel
