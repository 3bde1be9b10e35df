/*
 * Answers repeat queries from a map of (data, label) pairs to the time each was last accepted, and
 * keeps two outline lists beside it. A caller asks _is_duplicate first; a new read then goes
 * through _mark_detected and _draw_bbox, a repeat through _show_known. Asking changes nothing, so
 * a key counts as seen only once it is marked. The lists match entries by text alone, while the
 * history needs the label too.
 */
#include "judge/detection_registry.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

std::size_t DetectionRegistry::KeyHash::operator()(
    const std::pair<std::string, std::string>& key) const noexcept {
    std::size_t h = std::hash<std::string>{}(key.first);
    // The shifts and the sum make the mix depend on order, so a pair and its swapped twin normally
    // hash differently.
    return h ^ (std::hash<std::string>{}(key.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

bool DetectionRegistry::_is_duplicate(const std::string& data, const std::string& label,
                                      TimePoint now, bool allow_duplicate) const {
    auto it = detection_history_.find({data, label});
    if (it == detection_history_.end()) return false;
    // Without repeats a marked key stays a duplicate until clear(). With them its age counts from
    // the last mark: at 1.0 s, a read 0.4 s later is a repeat and one exactly 1.0 s later is new.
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
        // The copies are made before the list is touched, so a failed copy leaves it as it was.
        ActiveDetection entry{*bbox, clock_.now(), *text};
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

namespace {

void remove_marked(std::vector<ActiveDetection>& entries, const std::vector<bool>& marked) {
    std::vector<ActiveDetection> kept;
    kept.reserve(entries.size());
    // Flags go by position, so they must be built from the list's current order. Entries past the
    // end of a shorter flag list stay: three entries with flags {true} lose only the first.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i >= marked.size() || !marked[i]) kept.push_back(std::move(entries[i]));
    entries = std::move(kept);
}

}  // namespace

void DetectionRegistry::remove_active_if(const std::vector<bool>& marked) {
    remove_marked(active_detections_, marked);
}

void DetectionRegistry::_show_known(const Polygon& bbox, const std::string& text) {
    const auto same_text = [&](const ActiveDetection& a) { return a.text == text; };
    if (bbox.empty() ||
        std::any_of(active_detections_.begin(), active_detections_.end(), same_text))
        return;
    ActiveDetection entry{bbox, clock_.now(), text};
    auto it = std::find_if(known_detections_.begin(), known_detections_.end(), same_text);
    if (it != known_detections_.end())
        *it = std::move(entry);
    else
        known_detections_.push_back(std::move(entry));
}

void DetectionRegistry::remove_known_if(const std::vector<bool>& marked) {
    remove_marked(known_detections_, marked);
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
    known_detections_.clear();
}

}  // namespace quorvel
