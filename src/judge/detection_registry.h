#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/clock.h"
#include "model/raw_result.h"

namespace quorvel {

// A registered outline that the preview draws until it is older than the display duration.
struct ActiveDetection {
    Polygon bbox;
    TimePoint last_seen;
    std::string text;
};

// Decides whether a read is new, remembers accepted reads, and keeps the outlines to draw.
class DetectionRegistry {
public:
    // Repeats of one detection key are suppressed for this long when repeats are allowed.
    static constexpr double REPEAT_INTERVAL_SECONDS = 1.0;

    explicit DetectionRegistry(Clock& clock) : clock_(clock) {}

    bool _is_duplicate(const std::string& data, const std::string& label, TimePoint now,
                       bool allow_duplicate) const;
    void _mark_detected(const std::string& data, const std::string& label, TimePoint now);
    // Reads the clock itself; never throws (a failure registers nothing).
    void _draw_bbox(const std::optional<Polygon>& bbox, const std::optional<std::string>& text);

    // Entries in insertion order; a re-registered text keeps its place.
    const std::vector<ActiveDetection>& active_detections() const { return active_detections_; }
    // Removes the entries whose flag is set (the frame loop marks the expired ones).
    void remove_active_if(const std::vector<bool>& marked);

    // Codes in view that were logged before, shown as such ("記録済み") while they are seen:
    // for display only. Showing one never renews the repeat memory's time or the outline of the
    // code's own entry, and a code whose own outline is still on show gets none.
    void _show_known(const Polygon& bbox, const std::string& text);
    const std::vector<ActiveDetection>& known_detections() const { return known_detections_; }
    void remove_known_if(const std::vector<bool>& marked);

    std::size_t history_size() const { return detection_history_.size(); }
    std::optional<TimePoint> last_registration(const std::string& data,
                                               const std::string& label) const;

    // The part of the history clear that empties both maps.
    void clear();

private:
    struct KeyHash {
        std::size_t operator()(const std::pair<std::string, std::string>& key) const noexcept;
    };

    Clock& clock_;
    std::unordered_map<std::pair<std::string, std::string>, TimePoint, KeyHash> detection_history_;
    std::vector<ActiveDetection> active_detections_;
    std::vector<ActiveDetection> known_detections_;
};

}  // namespace quorvel
