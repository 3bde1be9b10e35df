/*
 * Turns an accepted read into its published form and passes it to the sink, the observer and the
 * CSV rows, in that order, and can write the waiting rows to another folder.
 */
#include "results/publication.h"

#include "results/timestamp.h"

namespace quorvel {

void Publisher::_push_result(TimePoint now, const std::string& data, const std::string& label,
                             const std::optional<Polygon>& polygon, const std::string& why) {
    const std::string published = forms_.published_data(data, label);
    // Asked with the data as read, since ReadForms notes the engine reads under that, not under
    // the decoded form.
    const bool gs1 = forms_.is_gs1(data);
    std::string shown = forms_.shown_text(data, published, gs1);
    const PublishedRead read{now,   timestamp_text(now), published, label, polygon, gs1,
                             std::move(shown), why};
    sink_.publish(read);
    if (observer_) observer_->read_published(read);
    if (!auto_save_) return;
    // A newer row never goes before an older one that still waits.
    rows_.append({now, published, label});
}

std::optional<CsvWriteResult> Publisher::write_waiting_rows_to(
    const std::filesystem::path& directory) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // Nothing has been written at this point, so the rows keep waiting and their number is
    // reported.
    if (ec) return CsvWriteResult{false, directory, ec.message(), rows_.waiting()};
    return rows_.write_to(directory);
}

}  // namespace quorvel
