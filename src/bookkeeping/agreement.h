#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bookkeeping/clock.h"
#include "model/engine.h"
#include "model/outline.h"
#include "model/symbology.h"

namespace quorvel {

// Who read a text: one engine, looking at the whole frame or at one of the region stage's
// straightened regions (`source` tells which), in one camera frame. Reads by one witness repeat
// one another (an engine's enhancement passes over one frame agree with it by construction);
// reads by two witnesses are independent evidence.
struct Witness {
    Engine engine = Engine::ZXing;
    int source = 0;
    long long frame = 0;
    bool operator==(const Witness&) const = default;
};

// One read that passed its adapter's filters, as the agreement book weighs it.
struct Sighting {
    std::string text;
    Symbology symbology = Symbology::QRCode;
    std::optional<Polygon> outline;
    Witness witness;
};

// Settles what is published when reads disagree, by agreement rather than by which engine
// answered first, and holds reads whose symbology checks too little until a second, independent
// sighting agrees with them.
//
// Every sighting of the last moments is kept. A text may be published when
//  - its symbology has a strong check, or two independent witnesses (two engines, two images of
//    the region stage, or two camera frames) read it: a weak check (EAN/UPC's one mod-10 digit,
//    none at all for Code-39 and Codabar) lets a misread through too often to trust one sighting;
//    ITF has its own three-sighting confirmation before it gets here;
//  - and every other text of its family read on the same spot has less support than it: a text
//    that another read contradicts waits until a later read settles the question. Texts of one
//    strong-check symbology that one witness read side by side are two symbols, not a
//    contradiction (an engine reads a symbol once in a pass, not twice over; but a weak check
//    lets ZBar piece an EAN-13 together from the halves of two labels side by side, and a part
//    such as a UPC-E inside an EAN-13 still counts against the whole); and a tie between texts
//    that are both read steadily is two symbols too.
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
    // Support at which a text tied with a contradicting one is published all the same.
    static constexpr double STEADY_SUPPORT = 3.0;

    enum class Verdict { Publish, Hold };

    // Keeps a sighting made at `now`. A second sighting by the same witness adds nothing.
    void record(const Sighting& sighting, TimePoint now);
    // Whether the text of a recorded sighting may be published now.
    Verdict verdict(const Sighting& sighting, TimePoint now);

    // The pace of the frame steps as it is now, to stretch the window with.
    void set_step_period(double seconds) { step_period_ = seconds; }
    double window_seconds() const;

    // The two halves of the rule, for comparing what each gains and costs.
    void set_rules(bool settle_contradictions, bool weak_needs_second) {
        settle_contradictions_ = settle_contradictions;
        weak_needs_second_ = weak_needs_second;
    }

    // Forgets every sighting, as for a new, unrelated input.
    void clear() { seen_.clear(); }

private:
    struct Seen {
        Sighting sighting;
        TimePoint when;
    };
    // The distinct witnesses of a text (its other spellings included) still in the window.
    std::vector<Witness> witnesses_of(const std::string& text, Family family) const;
    double support(const std::string& text, Family family) const;
    void forget_before(TimePoint now);
    bool one_witness_read_both(const std::string& a, const std::string& b, Family family) const;

    std::vector<Seen> seen_;
    double step_period_ = 0;
    bool settle_contradictions_ = true;
    bool weak_needs_second_ = true;
};

}  // namespace quorvel
