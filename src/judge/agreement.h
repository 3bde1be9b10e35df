#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/clock.h"
#include "model/engine.h"
#include "model/outline.h"
#include "model/symbology.h"
#include "judge/read.h"

namespace quorvel {

// The rules of the book, each of which can be switched off to measure what it gains and costs.
struct AgreementRules {
    bool settle_contradictions = true;  // a contradicted text waits until it leads
    bool weak_needs_second = true;      // a weak check needs two independent sightings
    bool opencv_needs_other = true;     // an EAN/UPC of OpenCV's barcode detector needs another engine
    bool partial_needs_other = true;    // a partial-evidence read needs another engine
};

// Settles what is published when reads disagree, by agreement rather than by which engine
// answered first, and holds reads whose evidence is too thin until an independent sighting
// agrees with them.
//
// Independence. Two sightings of a text are independent when two different engines made them,
// or when one engine read views whose pixels at that spot really differ: another view (the whole
// frame, a straightened region), or an outline that moved or changed scale by more than
// VIEW_CHANGE of its size. The camera frame number alone never makes a sighting independent:
// the identical frames of a still, and a camera on a still scene, show an engine the same
// pixels, and its repeatable misread would confirm itself.
//
// A text may be published when
//  - its symbology has a strong check, or two independent witnesses read it: a weak check
//    (EAN/UPC's one mod-10 digit, none at all for Code-39 and Codabar) lets a misread through too
//    often to trust one sighting; ITF has its own three-sighting confirmation before it gets here;
//  - an engine's known failure modes are covered by another engine: an EAN/UPC text of OpenCV's
//    barcode detector (it finds valid numbers in stripes, grids and the bars of other
//    symbologies), and a read with partial evidence (no quiet zone seen, an outline that is a
//    point or a line), need a witness of another engine;
//  - and every other text of its family read on the same spot has less support than it: a text
//    that another read contradicts waits until a later read settles the question. Texts of one
//    strong-check symbology that one witness read side by side are two symbols, not a
//    contradiction; and a tie between texts read at outlines that are apart (neither lies over
//    the other's centre) is two symbols too. A tie on one place stands: one engine repeating
//    itself never breaks it.
// A held text is not published later by itself: its next sighting asks again. Nothing published
// is taken back.
class AgreementBook {
public:
    // How long a sighting counts. A steady code is seen again within a frame or two (35 ms at
    // camera rate, a quick look within 100 ms); the window stretches with the pace of the frame
    // steps, so a code only a full step reads is still seen twice while it counts.
    static constexpr double AGREEMENT_WINDOW_SECONDS = 1.0;
    static constexpr double STEPS_PER_WINDOW = 2.5;
    // Independent sightings a weak-check text needs.
    static constexpr std::size_t WEAK_CHECK_SIGHTINGS = 2;
    // How far an outline must move, or its size change, as a share of its size, for one
    // engine's second look at it to be another view.
    static constexpr double VIEW_CHANGE = 0.05;

    enum class Verdict { Publish, Hold };
    // Why a text was held, in the words of the rule that held it (empty when published).
    struct Decision {
        Verdict verdict = Verdict::Publish;
        std::string_view rule;
        int witnesses = 0;            // independent sightings of the text in the window
        std::vector<Engine> engines;  // the engines among them, in the order they first read it
    };

    // Keeps a sighting made at `now`. A second sighting by the same witness adds nothing.
    void record(const Sighting& sighting, TimePoint now);
    // Whether the text of a recorded sighting may be published now.
    Verdict verdict(const Sighting& sighting, TimePoint now) { return decide(sighting, now).verdict; }
    // The same, with the rule that held it and the evidence behind it.
    Decision decide(const Sighting& sighting, TimePoint now);

    // The pace of the frame steps as it is now, to stretch the window with.
    void set_step_period(double seconds) { step_period_ = seconds; }
    double window_seconds() const;

    // The rules in force, for comparing what each gains and costs.
    void set_rules(const AgreementRules& rules) { rules_ = rules; }

    // Forgets every sighting, as for a new, unrelated input.
    void clear() { seen_.clear(); }

private:
    struct Seen {
        Sighting sighting;
        TimePoint when;
    };
    // One sighting for each independent witness of a text (its other spellings included) still
    // in the window.
    std::vector<const Sighting*> witnesses_of(const Sighting& read) const;
    double support(const Sighting& read) const;
    void forget_before(TimePoint now);
    bool one_witness_read_both(const Sighting& a, const Sighting& b) const;

    std::vector<Seen> seen_;
    double step_period_ = 0;
    AgreementRules rules_;
};

}  // namespace quorvel
