#include "results/publication.h"

#include "results/timestamp.h"

namespace quorvel {

void Publisher::_push_result(TimePoint now, const std::string& data, const std::string& label,
                             const std::optional<Polygon>& polygon, const std::string& why) {
    const std::string published = forms_.published_data(data, label);
    const bool gs1 = forms_.is_gs1(data);
    std::string shown = forms_.shown_text(data, published, gs1);
    const PublishedRead read{now,   timestamp_text(now), published, label, polygon, gs1,
                             std::move(shown), why};
    sink_.publish(read);
    if (observer_) observer_->read_published(read);
    if (!auto_save_) return;
    // A newer row never goes before an older one that still waits.
    waiting_.push_back({now, published, label});
    if (std::optional<CsvWriteResult> result = drain(csv_log_)) sink_.csv_written(*result);
}

std::optional<CsvWriteResult> Publisher::drain(const CsvLog& log) {
    std::optional<CsvWriteResult> last;
    while (!waiting_.empty()) {
        const WaitingRow& row = waiting_.front();
        last = log.save_to_csv(row.time, row.data, row.label);
        if (!last->ok) break;
        waiting_.pop_front();
    }
    if (last) last->rows_waiting = waiting_.size();
    return last;
}

std::size_t Publisher::retry_waiting_rows() {
    if (std::optional<CsvWriteResult> result = drain(csv_log_)) sink_.csv_written(*result);
    return waiting_.size();
}

std::optional<CsvWriteResult> Publisher::write_waiting_rows_to(
    const std::filesystem::path& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) return CsvWriteResult{false, directory, ec.message(), waiting_.size()};
    std::optional<CsvWriteResult> last = drain(CsvLog(directory));
    if (last && !last->ok) return last;
    return std::nullopt;
}

}  // namespace quorvel
