#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/dispatch.h"
#include "judge/agreement.h"
#include "judge/detection_registry.h"
#include "judge/explanation.h"
#include "judge/held_spots.h"
#include "judge/itf_gate.h"
#include "judge/read.h"
#include "judge/read_screen.h"
#include "model/clock.h"
#include "results/settings.h"

namespace quorvel {

// Which pixels a batch of reads came from: a frame step (numbered by the steps) or a quick look
// between steps (numbered by the looks), and the camera frame either was taken from (the step's
// number where the frames are not a camera's). Only the camera frame says whether two reads saw
// the same picture; the step and look numbers pace the screening rules' memories.
struct FrameId {
    enum class Kind { Step, Look };
    Kind kind = Kind::Step;
    long long number = 0;
    long long camera_frame = 0;
};

// What became of one read: published as a new row, a repeat of a row logged lately, held until
// more evidence comes (the rule that asks for it, and until when its sightings count), or
// dropped by a rule.
struct Verdict {
    Decision decision = Decision::Publish;
    std::string_view rule;  // the rule that held or dropped it; empty otherwise
    Read read;              // for a row, under the label it is logged under
    int witnesses = 0;      // independent sightings of its code (published and held reads)
    std::vector<Engine> engines;
    TimePoint hold_until{};

    // The few words its row carries about its evidence.
    std::string why() const { return why_text(engines, witnesses); }
};

// Decides for every read whether it becomes a row. One per stream of pictures: the live
// camera, or one still or video in the tools (a picture never meets another's evidence).
//
// A read goes through the judge once, as its adapter hands it over:
//   1. the read screen drops what is plainly wrong, from all the reads of the frame so far;
//   2. the adapter types what is left (symbology, label, text, outline, witness);
//   3. an ITF text passes its form test and its three sightings (counted whatever its switch
//      says), and a read its switches turn off goes no further;
//   4. the agreement book weighs every read of a symbology it governs against the others of its
//      spot, and holds those whose evidence is too thin (see AgreementBook: one engine on one
//      view is one witness, whatever the frame number);
//   5. what is let by is a repeat of a row logged lately, or a new row.
// The judge keeps the outlines on show and the held places; the caller publishes the rows.
class Judge {
  public:
    Judge(const AdapterTable& adapters, const Settings& settings, Clock& clock);
    Judge(const Judge&) = delete;
    Judge& operator=(const Judge&) = delete;

    // The decisions on one adapter's reads of one frame, in the order they were made. A failed
    // engine half gets none (and, for a step, a line in the diagnostic log).
    std::vector<Verdict> judge(const AdapterReads& reads, const FrameId& frame, TimePoint now);

    // The places where reads wait for more evidence, most recent first.
    std::vector<Polygon> held_places(TimePoint now) const { return held_spots.current(now); }
    // The outlines on show, each with its text.
    const std::vector<ActiveDetection>& shown() const { return registry.active_detections(); }

    // The pace of the frame steps as it is now: the windows of agreement and ITF stretch with it.
    void set_step_period(double seconds);
    // Whether an engine besides OpenCV's barcode detector reads EAN/UPC in this build (where
    // none does, the detector stands alone).
    void set_other_ean_readers(bool present) { other_ean_readers_ = present; }
    // Forgets everything seen and logged, as for a new, unrelated picture: a picture's reads are
    // never evidence for another's, nor repeats of them.
    void forget();

    // The judge's parts, for the window, the tools and tests that look at one of them.
    DetectionRegistry registry;  // repeats and the outlines on show
    ItfConfirmer itf;
    AgreementBook agreement;
    HeldSpots held_spots;
    ReadScreen screen;             // screens the frame steps
    ReadScreen quick_look_screen;  // screens the quick looks beside the steps
    // Hears every read's decision and its evidence (`quorvel-scan --explain`); empty by default.
    ReadExplainer explainer;

  private:
    void judge_into(const AdapterReads& reads, const FrameId& frame, TimePoint now,
                    std::vector<Verdict>& verdicts);
    void record_evidence(const EngineOutcome& outcome, const Witness& witness, TimePoint now);
    std::optional<Verdict> pass_itf(const Read& read, const FrameId& frame, TimePoint now);
    Verdict publish_or_repeat(Read read, TimePoint now, int witnesses, std::vector<Engine> engines);
    void explain(const Verdict& verdict, std::string_view view) const;

    const AdapterTable& adapters_;
    const Settings& settings_;
    bool other_ean_readers_ = true;
};

}  // namespace quorvel
