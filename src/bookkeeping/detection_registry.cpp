/*
 * Remembers when each pair of text and label was last registered, and keeps a separate list of
 * outlines to draw. The history decides whether a sighting is a repeat; the list holds one entry
 * per text with its latest outline and time. Checking does not register anything, so a text counts
 * as seen only after it has been marked.
 */
#include "bookkeeping/detection_registry.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

std::size_t DetectionRegistry::KeyHash::operator()(
    const std::pair<std::string, std::string>& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.first);
    // Mixing in shifted bits of the first hash makes the order count, so that swapping text and
    // label normally gives another hash.
    return h ^ (std::hash<std::string>{}(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

bool DetectionRegistry::_is_duplicate(const std::string& data, const std::string& label,
                                      TimePoint now, bool allow_duplicate) const {
    auto it = detection_history_.find({data, label});
    if (it == detection_history_.end()) return false;
    // With duplicates disallowed, one registration blocks the pair until clear(). Otherwise it
    // blocks only while the interval since the last marking runs; at exactly the interval the pair
    // is free again.
    if (!allow_duplicate) return true;
    return seconds_between(it->second, now) < REPEAT_INTERVAL_SECONDS;
}

void DetectionRegistry::_mark_detected(const std::string& data, const std::string& label,
                                       TimePoint now) {
    detection_history_[{data, label}] = now;
}

void DetectionRegistry::_draw_bbox(const std::optional<Polygon>& bbox,
                                   const std::optional<std::string>& text) {
    if (!bbox || !text) return;
    try {
        ActiveDetection entry{*bbox, clock_.now(), *text};
        // Matched by text alone, unlike the history: the same text under two labels shares one
        // entry. Replacing it in place leaves the positions of the others unchanged.
        auto it = std::find_if(active_detections_.begin(), active_detections_.end(),
                               [&](const ActiveDetection& a) { return a.text == *text; });
        if (it != active_detections_.end())
            *it = std::move(entry);
        else
            active_detections_.push_back(std::move(entry));
    } catch (const std::exception& e) {
        diag(std::string("[描画エラー] _draw_bboxでエラー発生: ") + e.what());
    }
}

void DetectionRegistry::remove_active_if(const std::vector<bool>& marked) {
    std::vector<ActiveDetection> kept;
    kept.reserve(active_detections_.size());
    // Flags go by position, and entries beyond the end of `marked` are kept: three entries with
    // only {true} lose the first. The rest keep their order but move up, so flags worked out
    // earlier no longer fit.
    for (std::size_t i = 0; i < active_detections_.size(); ++i)
        if (i >= marked.size() || !marked[i]) kept.push_back(std::move(active_detections_[i]));
    active_detections_ = std::move(kept);
}

std::optional<TimePoint> DetectionRegistry::last_registration(const std::string& data,
                                                              const std::string& label) const {
    auto it = detection_history_.find({data, label});
    if (it == detection_history_.end()) return std::nullopt;
    return it->second;
}

void DetectionRegistry::clear() {
    detection_history_.clear();
    active_detections_.clear();
}

}  // namespace quorvel
