#pragma once

#include <optional>

#include "bookkeeping/clock.h"
#include "decode/acceptance.h"
#include "live/scene_sketch.h"

namespace quorvel {

// When the live loop spends the engines' time: at full pace while something new may be in view,
// at a slow background pace otherwise. Only *when* work runs depends on it; every step and look
// that runs reads and publishes as before.
//
// Full pace (a step as soon as the last one ended and the stepper's pause is over) lasts
// FULL_PACE_LINGER after the last sign of something new:
//  - code-like cells of the sketch changed since the frame of the last step (a code came or
//    moved), unless the last step found only codes already published: then only cells that
//    newly turned code-like count (a second code coming beside a held one);
//  - a step or look published a read, or held one that waits for more sightings (an ITF's
//    confirmation, an agreeing second read); a held read keeps the full pace HELD_LINGER.
// Otherwise a step runs every BACKGROUND_PERIOD while the picture changes anywhere, so that a
// code the sketch misses is still read, only later; a picture that stays as it was gets a step
// every KEEP_ALIVE_PERIOD (a code the last step missed, a sketch that missed a slow change).
// Quick looks run only on frames whose code-like cells changed since the frame of the last look,
// at most every LOOK_GAP (LOOK_GAP_SETTLED while only known codes are in view); while a read is
// held they run every LOOK_GAP whatever changed, since they read the held read's place again.
class Pace {
  public:
    static constexpr double FULL_PACE_LINGER = 1.0;
    // A read that waits for more sightings keeps the full pace this long: an ITF needs three
    // camera frames within three step periods, and not every step sees a hard one.
    static constexpr double HELD_LINGER = 3.0;
    static constexpr double BACKGROUND_PERIOD = 2.0;
    static constexpr double KEEP_ALIVE_PERIOD = 10.0;
    static constexpr double LOOK_GAP = 0.1;
    static constexpr double LOOK_GAP_SETTLED = 0.5;
    // Changed code-like cells (16 × 16 sketch pixels, 64 × 64 of a 1080p frame) that make news.
    static constexpr int NEWS_CELLS = 2;
    static constexpr int SETTLED_NEWS_CELLS = 3;
    // Changed cells of any kind that make a changed picture.
    static constexpr int CHANGED_CELLS = 2;

    // A new camera frame, sketched.
    void saw(const SceneSketch& sketch, TimePoint now);

    bool step_due(TimePoint now) const;
    // Begins a step on the newest frame seen.
    void step_started(TimePoint now);
    void step_ended(const AcceptTally& tally, TimePoint now);

    bool look_due(TimePoint now) const;
    void look_started(TimePoint now);
    void look_ended(const AcceptTally& tally, TimePoint now);

    bool full_pace(TimePoint now) const;
    bool settled() const { return settled_; }

  private:
    int news_since(const SceneSketch& reference) const;
    void note_reads(const AcceptTally& tally, TimePoint now);

    SceneSketch latest_;
    SceneSketch step_reference_;
    SceneSketch look_reference_;
    std::optional<TimePoint> news_;
    std::optional<TimePoint> held_;
    std::optional<TimePoint> last_step_;
    std::optional<TimePoint> last_look_;
    bool settled_ = false;
};

}  // namespace quorvel
