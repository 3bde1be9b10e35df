#pragma once

#include <optional>
#include <string>

#include "bookkeeping/clock.h"
#include "model/raw_result.h"
#include "results/csv_log.h"

namespace quorvel {

// One accepted read as it is published.
struct PublishedRead {
    TimePoint time;
    std::string timestamp_text;
    std::string data;
    std::string label;
    std::optional<Polygon> polygon;  // where the adapter gave one
};

// Where published reads go: the window's results box and history table, or a tool's output.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void publish(const PublishedRead& read) = 0;
    // Every CSV write reports here, so a failing log is visible and a good write clears it.
    virtual void csv_written(const CsvWriteResult& /*result*/) {}
};

// `_push_result`: the sink first, then the CSV row while auto-save is on.
class Publisher {
public:
    Publisher(ResultSink& sink, CsvLog csv_log) : sink_(sink), csv_log_(std::move(csv_log)) {}

    void set_auto_save(bool on) { auto_save_ = on; }
    bool auto_save() const { return auto_save_; }
    const CsvLog& csv_log() const { return csv_log_; }
    void set_csv_log(CsvLog log) { csv_log_ = std::move(log); }

    void _push_result(TimePoint now, const std::string& data, const std::string& label,
                      const std::optional<Polygon>& polygon = std::nullopt);

private:
    ResultSink& sink_;
    CsvLog csv_log_;
    bool auto_save_ = true;
};

}  // namespace quorvel
