#include "live/pace.h"

#include <opencv2/core.hpp>

namespace quorvel {

namespace {

bool within(const std::optional<TimePoint>& since, TimePoint now, double seconds) {
    return since && seconds_between(*since, now) < seconds;
}

}  // namespace

int Pace::news_since(const SceneSketch& reference) const {
    if (latest_.empty()) return 0;
    // What is drawn changed, not its light: a shadow passing over print or a keyboard, or the
    // room's light, changes every code-like cell it crosses, and no code came with it.
    cv::Mat news = code_like_cells(latest_) & content_changed_cells(reference, latest_);
    if (settled_ && !reference.empty() &&
        reference.brightness.size() == latest_.brightness.size())
        news &= ~code_like_cells(reference);
    return cv::countNonZero(news);
}

void Pace::saw(const SceneSketch& sketch, TimePoint now) {
    latest_ = sketch;
    if (news_since(step_reference_) >= (settled_ ? SETTLED_NEWS_CELLS : NEWS_CELLS)) {
        news_ = now;
        settled_ = false;
    }
}

bool Pace::full_pace(TimePoint now) const {
    return within(news_, now, FULL_PACE_LINGER) || within(held_, now, HELD_LINGER);
}

bool Pace::background_due(TimePoint now) const {
    // Before the first step, that step is due.
    if (!last_background_) return false;
    if (!within(last_background_, now, KEEP_ALIVE_PERIOD)) return true;
    return !within(last_background_, now, BACKGROUND_PERIOD) && !latest_.empty() &&
           cv::countNonZero(changed_cells(background_reference_, latest_)) >= CHANGED_CELLS;
}

bool Pace::background_look_due(TimePoint now) const {
    return quick_reads_ && !full_step_wanted_ && !full_pace(now) && background_due(now);
}

void Pace::background_served(TimePoint now) {
    last_background_ = now;
    background_reference_ = latest_;
}

bool Pace::step_due(TimePoint now) const {
    if (!last_step_ || full_pace(now) || full_step_wanted_) return true;
    return !quick_reads_ && background_due(now);
}

void Pace::step_started(TimePoint now) {
    last_step_ = now;
    step_reference_ = latest_;
    background_served(now);
    full_step_wanted_ = false;
}

void Pace::note_reads(const AcceptTally& tally, TimePoint now) {
    if (tally.held > 0) held_ = now;
    if (tally.published > 0 || tally.held > 0) {
        news_ = now;
        settled_ = false;
    } else if (tally.repeats > 0) {
        settled_ = true;
    }
}

void Pace::step_ended(const AcceptTally& tally, TimePoint now) {
    note_reads(tally, now);
    // A step that read nothing at all finds no known code in view any more.
    if (!tally.read_anything()) settled_ = false;
}

bool Pace::look_due(TimePoint now) const {
    if (background_look_due(now)) return true;
    if (within(last_look_, now, settled_ ? LOOK_GAP_SETTLED : LOOK_GAP)) return false;
    // A held read's further sightings come from the looks, which read its place closely.
    if (within(held_, now, HELD_LINGER)) return true;
    return news_since(look_reference_) >= NEWS_CELLS;
}

void Pace::look_started(TimePoint now) {
    background_look_ = background_look_due(now);
    if (background_look_) background_served(now);
    last_look_ = now;
    look_reference_ = latest_;
}

void Pace::look_ended(const AcceptTally& tally, TimePoint now, const std::vector<Polygon>& shown) {
    note_reads(tally, now);
    if (!background_look_) return;
    background_look_ = false;
    // The frame the look read is the background's reference.
    const SceneSketch& looked_at = background_reference_;
    const int unread_code_like =
        looked_at.empty()
            ? 0
            : cv::countNonZero(code_like_cells(looked_at) & ~cells_under(looked_at, shown));
    full_step_wanted_ = tally.published > 0 || tally.held > 0 ||
                        (unread_code_like >= NEWS_CELLS &&
                         !within(last_step_, now, UNREAD_RETRY_PERIOD));
}

}  // namespace quorvel
