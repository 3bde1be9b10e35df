#pragma once

#include <optional>
#include <vector>

#include "model/clock.h"
#include "judge/tally.h"
#include "live/scene_sketch.h"
#include "model/outline.h"

namespace quorvel {

// When the live loop spends the engines' time: at full pace while something new may be in view,
// at a slow background pace otherwise. Only *when* work runs depends on it; every step and look
// that runs reads and publishes as before.
//
// Full pace (a step as soon as the last one ended and the stepper's pause is over) lasts
// FULL_PACE_LINGER after the last sign of something new:
//  - code-like cells of the sketch whose content changed since the frame of the last step (a
//    code came or moved, if only by a hand's wobble; a shadow or the light changing over print
//    is not news, only a changed picture for the background), unless the last step found only codes already published:
//    then only cells that newly turned code-like count (a second code coming beside a held one);
//  - a step or look published a read, or held one that waits for more sightings (an ITF's
//    confirmation, an agreeing second read); a held read keeps the full pace HELD_LINGER.
// Otherwise the background pace looks again every BACKGROUND_PERIOD while the picture changes
// anywhere, so that a code the sketch misses is still read, only later, and every
// KEEP_ALIVE_PERIOD on a picture that stays as it was (a code the last read missed, a sketch that
// missed a slow change). Where the quick reads are there (set_quick_reads: the window's looker
// with ZXing-C++ or OpenCV's barcode detector), the background looks cheaply first: a quick look
// on the newest frame, its reads accepted as every look's. A full step follows at once only
// where that look leaves something to do: it published or held a read, or the frame has
// code-like cells (NEWS_CELLS or more) outside every code the window shows in view (a code
// already logged that the look read again explains its own), something the quick reads could
// not read, and the last full step is UNREAD_RETRY_PERIOD ago. (Code-like cells whose content
// changed since the last step are news and get the full pace at once; unchanged ones, lit
// differently or not, were read by a full step already: print or a keyboard in view costs one
// step every UNREAD_RETRY_PERIOD, and a still code only a full step reads gets another try as
// often.) A moving picture so costs a
// quick look every BACKGROUND_PERIOD, not a step. Without the quick reads (the scan tool's
// camera) the background runs full steps.
// Quick looks run only on frames whose code-like cells' content changed since the frame of the
// last look, at most every LOOK_GAP (LOOK_GAP_SETTLED while only known codes are in view); while
// a read is held they run every LOOK_GAP whatever changed, since they read the held read's place
// again.
class Pace {
  public:
    static constexpr double FULL_PACE_LINGER = 1.0;
    // A read that waits for more sightings keeps the full pace this long: an ITF needs three
    // camera frames within three step periods, and not every step sees a hard one.
    static constexpr double HELD_LINGER = 3.0;
    static constexpr double BACKGROUND_PERIOD = 2.0;
    static constexpr double KEEP_ALIVE_PERIOD = 10.0;
    static constexpr double UNREAD_RETRY_PERIOD = 30.0;
    static constexpr double LOOK_GAP = 0.1;
    static constexpr double LOOK_GAP_SETTLED = 0.5;
    // Code-like cells whose content changed (16 × 16 sketch pixels, 64 × 64 of a 1080p frame)
    // that make news.
    static constexpr int NEWS_CELLS = 2;
    static constexpr int SETTLED_NEWS_CELLS = 3;
    // Changed cells of any kind that make a changed picture.
    static constexpr int CHANGED_CELLS = 2;

    // Whether the background may look cheaply first (off by default).
    void set_quick_reads(bool on) { quick_reads_ = on; }

    // A new camera frame, sketched.
    void saw(const SceneSketch& sketch, TimePoint now);

    bool step_due(TimePoint now) const;
    // Begins a step on the newest frame seen.
    void step_started(TimePoint now);
    void step_ended(const AcceptTally& tally, TimePoint now);

    bool look_due(TimePoint now) const;
    // Begins a look on the newest frame seen: the background's cheap one when it is due.
    void look_started(TimePoint now);
    // `shown`: the outlines of the codes the window shows in view now, in the camera frame's
    // pixels; after the background's look, code-like cells outside them ask for a full step.
    void look_ended(const AcceptTally& tally, TimePoint now,
                    const std::vector<Polygon>& shown = {});

    bool full_pace(TimePoint now) const;
    bool settled() const { return settled_; }

    // The background's look is running; or it left something for a full step.
    bool background_look_running() const { return background_look_; }
    bool full_step_wanted() const { return full_step_wanted_; }

  private:
    int news_since(const SceneSketch& reference) const;
    void note_reads(const AcceptTally& tally, TimePoint now);
    // The background period (or the keep-alive) is over: a step, or a cheap look, is due.
    bool background_due(TimePoint now) const;
    bool background_look_due(TimePoint now) const;
    void background_served(TimePoint now);

    SceneSketch latest_;
    SceneSketch step_reference_;
    SceneSketch look_reference_;
    std::optional<TimePoint> news_;
    std::optional<TimePoint> held_;
    std::optional<TimePoint> last_step_;
    std::optional<TimePoint> last_look_;
    // The last step, or background look: the background period counts from it.
    SceneSketch background_reference_;
    std::optional<TimePoint> last_background_;
    bool settled_ = false;
    bool quick_reads_ = false;
    bool background_look_ = false;
    bool full_step_wanted_ = false;
};

}  // namespace quorvel
