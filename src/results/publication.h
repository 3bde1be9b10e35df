#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "model/clock.h"
#include "model/raw_result.h"
#include "results/csv_log.h"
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
    // Every CSV write reports here, so a failing log is visible and a good write clears it.
    virtual void csv_written(const CsvWriteResult& /*result*/) {}
};

// Sees every published read besides the sink: the outbox of reads sent beyond this machine.
class PublicationObserver {
public:
    virtual ~PublicationObserver() = default;
    virtual void read_published(const PublishedRead& read) = 0;
};

// A CSV row that the log could not take yet.
struct WaitingRow {
    TimePoint time;
    std::string data;
    std::string label;
};

// `_push_result`: the sink first, then the CSV row while auto-save is on. A row the log cannot
// take is kept, and the kept rows are written first, in order, at the next write or retry: a
// read already shown is never missing from the log once the file can be written again.
class Publisher {
public:
    Publisher(ResultSink& sink, CsvLog csv_log) : sink_(sink), csv_log_(std::move(csv_log)) {}

    void set_auto_save(bool on) { auto_save_ = on; }
    ReadForms& forms() { return forms_; }
    const ReadForms& forms() const { return forms_; }
    bool auto_save() const { return auto_save_; }
    const CsvLog& csv_log() const { return csv_log_; }
    void set_csv_log(CsvLog log) { csv_log_ = std::move(log); }
    // None: reads go to the sink and the log only.
    void set_observer(PublicationObserver* observer) { observer_ = observer; }

    void _push_result(TimePoint now, const std::string& data, const std::string& label,
                      const std::optional<Polygon>& polygon = std::nullopt,
                      const std::string& why = {});

    // Writes the kept rows, in order, until one fails; reports the outcome to the sink when
    // there was anything to write. Returns how many still wait.
    std::size_t retry_waiting_rows();
    std::size_t rows_waiting() const { return waiting_.size(); }
    // Writes the kept rows into the daily log files of `directory` instead (when the usual
    // folder stays unwritable at exit). Returns the first failure, or nothing when all went.
    std::optional<CsvWriteResult> write_waiting_rows_to(const std::filesystem::path& directory);

private:
    // Writes kept rows while they go; the outcome of the last attempt, if any was made.
    std::optional<CsvWriteResult> drain(const CsvLog& log);

    ResultSink& sink_;
    CsvLog csv_log_;
    bool auto_save_ = true;
    std::deque<WaitingRow> waiting_;
    ReadForms forms_;
    PublicationObserver* observer_ = nullptr;
};

}  // namespace quorvel
