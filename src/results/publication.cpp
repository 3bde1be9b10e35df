#include "results/publication.h"

#include "results/timestamp.h"

namespace quorvel {

void Publisher::_push_result(TimePoint now, const std::string& data, const std::string& label,
                             const std::optional<Polygon>& polygon) {
    sink_.publish(PublishedRead{now, timestamp_text(now), data, label, polygon});
    if (auto_save_) sink_.csv_written(csv_log_.save_to_csv(now, data, label));
}

}  // namespace quorvel
