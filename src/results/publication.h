#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/clock.h"
#include "model/raw_result.h"
#include "results/csv_log.h"
#include "results/csv_row_writer.h"
#include "results/read_forms.h"

namespace quorvel {

// One accepted read as it is published.
struct PublishedRead {
    TimePoint time;
    std::string timestamp_text;
    std::string data;
    std::string label;
    std::optional<Polygon> polygon;  // where the adapter gave one
    bool gs1 = false;                // an engine read the data as GS1
    // What people see: the plain form of GS1 data ("(01)…(10)…"); empty: `data` as it is.
    // The CSV log and typing take `data`.
    std::string shown = {};
    // Why it became a row, in a few words: which engines read it, on how many views
    // ("読み取り: zxing, zbar（2視点）"). Shown as the history row's tooltip; never in the CSV.
    std::string why = {};

    const std::string& shown_text() const { return shown.empty() ? data : shown; }
};

// Where published reads go: the window's results box and history table, or a tool's output.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void publish(const PublishedRead& read) = 0;
    // Every CSV write reports here, so a failing log is visible and a good write clears it. With
    // the rows written on a thread of their own, it is called on that thread.
    virtual void csv_written(const CsvWriteResult& /*result*/) {}
};

// Sees every published read besides the sink: the outbox of reads sent beyond this machine.
class PublicationObserver {
public:
    virtual ~PublicationObserver() = default;
    virtual void read_published(const PublishedRead& read) = 0;
};

// `_push_result`: the sink first, then the CSV row while auto-save is on. A row the log cannot
// take is kept, and the kept rows are written first, in order, at the next write or retry: a
// read already shown is never missing from the log once the file can be written again.
class Publisher {
public:
    Publisher(ResultSink& sink, CsvLog csv_log)
        : sink_(sink),
          csv_log_(std::move(csv_log)),
          rows_(csv_log_, [this](const CsvWriteResult& result) { sink_.csv_written(result); }) {}

    void set_auto_save(bool on) { auto_save_ = on; }
    ReadForms& forms() { return forms_; }
    const ReadForms& forms() const { return forms_; }
    bool auto_save() const { return auto_save_; }
    const CsvLog& csv_log() const { return csv_log_; }
    void set_csv_log(CsvLog log) {
        rows_.set_log(log);
        csv_log_ = std::move(log);
    }
    // From now on the CSV rows are written by a thread of their own, in order (the window: a
    // slow folder must not hold up the preview). stop_writing_thread() writes what was asked
    // and writes on the caller's thread again.
    void write_rows_on_own_thread() { rows_.write_on_own_thread(); }
    void stop_writing_thread() { rows_.stop(); }
    // Waits until the writing thread has written, or tried, every row it was given.
    void settle_rows() const { rows_.settle(); }
    // None: reads go to the sink and the log only.
    void set_observer(PublicationObserver* observer) { observer_ = observer; }

    void _push_result(TimePoint now, const std::string& data, const std::string& label,
                      const std::optional<Polygon>& polygon = std::nullopt,
                      const std::string& why = {});

    // Writes the kept rows, in order, until one fails; reports the outcome to the sink when
    // there was anything to write. Returns how many still wait (with a writing thread: how many
    // wait as it starts).
    std::size_t retry_waiting_rows() { return rows_.retry(); }
    // The same on this thread, whatever thread writes the rows otherwise.
    std::size_t write_waiting_rows_now() { return rows_.write_now(); }
    std::size_t rows_waiting() const { return rows_.waiting(); }
    // Writes the kept rows into the daily log files of `directory` instead (when the usual
    // folder stays unwritable at exit). Returns the first failure, or nothing when all went.
    std::optional<CsvWriteResult> write_waiting_rows_to(const std::filesystem::path& directory);

private:
    ResultSink& sink_;
    CsvLog csv_log_;
    bool auto_save_ = true;
    ReadForms forms_;
    PublicationObserver* observer_ = nullptr;
    CsvRowWriter rows_;  // last: its thread ends before the rest goes
};

}  // namespace quorvel
