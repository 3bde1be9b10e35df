#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bookkeeping/agreement.h"
#include "bookkeeping/clock.h"
#include "bookkeeping/detection_registry.h"
#include "bookkeeping/explanation.h"
#include "bookkeeping/held_spots.h"
#include "bookkeeping/itf_gate.h"
#include "model/code_types.h"
#include "model/length_limits.h"
#include "model/raw_result.h"
#include "results/publication.h"

namespace quorvel {

class ReadScreen;

// A read that passed its adapter's filters and waits for the agreement book.
struct Candidate {
    TimePoint now;
    std::string label;
    Sighting sighting;  // the data, its symbology, the outline and who read it
};

// What the acceptance of a step's or a quick look's reads came to.
struct AcceptTally {
    int published = 0;  // new rows
    int held = 0;       // reads waiting for more sightings (agreement, ITF confirmation)
    int repeats = 0;    // reads of codes already published

    bool read_anything() const { return published + held + repeats > 0; }
};

// What the acceptance halves of a frame share. They run on the frame loop's thread,
// one after another in dispatch order.
struct AcceptContext {
    DetectionRegistry& registry;
    ItfConfirmer& itf;
    Publisher& publisher;
    Clock& clock;
    const CodeTypeSwitches& code_types;
    bool allow_duplicate = false;
    long long frame_count = 0;
    // Screens each adapter's raw results before its acceptance half; none lets everything by.
    ReadScreen* screen = nullptr;
    // Settles disagreements and holds weak-check reads; none publishes every read that passes
    // its adapter's filters at once.
    AgreementBook* agreement = nullptr;
    // Who made the reads being accepted: the engine (an acceptance half that reads with several
    // sets it), the adapter as the source, and the camera frame.
    Witness witness{};
    // The lengths Code-39, Codabar and ITF reads may have.
    LengthLimits length_limits{};
    // The adapter (the view) whose reads are being accepted, by name.
    std::string_view view{};
    // The reads of the adapter being accepted that wait for the agreement book.
    std::vector<Candidate> candidates{};
    // Counts what became of the reads; none counts nothing.
    AcceptTally* tally = nullptr;
    // Keeps the places of held reads for the quick looks; none keeps nothing.
    HeldSpots* held_spots = nullptr;
    // One row per physical code: a read is recorded under the display name of its symbology
    // (the name of its check button), and repeats are told by the code rather than its
    // spelling (a UPC-A of 12 or 13 digits, a UPC-E and its expansion, a Codabar with or without
    // its start and stop characters), so that one code read by two engines is one row.
    bool one_row_per_code = false;
    // Hears every read's decision and its evidence; none hears nothing.
    const ReadExplainer* explain = nullptr;
};

// Tells the explainer, if any, what became of a read.
void explain(const AcceptContext& ctx, Decision decision, std::string_view rule,
             const std::string& label, const std::string& text, int witnesses = 0,
             std::vector<Engine> engines = {});

// The label a read is recorded and published under.
std::string recorded_label(const AcceptContext& ctx, const std::string& label);

// The tail every adapter shares: repeat test → mark → outline (when there is one) → publish.
// With an agreement book the read waits until its adapter's acceptance half is through (see
// settle_candidates); it then returns true for a read taken. Otherwise returns whether the read
// was published.
bool publish_if_new(AcceptContext& ctx, TimePoint now, const std::string& data,
                    const std::string& label, const std::optional<Polygon>& polygon);

// Hands the adapter's waiting reads to the agreement book, all of them before any is weighed so
// that the order an engine listed its reads in decides nothing, and publishes those it lets by.
// Returns how many were published.
int settle_candidates(AcceptContext& ctx);

// The ITF gate of the ZBar and ZXing adapters: form test, then confirmation. An unconfirmed
// read's place is kept for the quick looks.
enum class ItfVerdict { Pass, Invalid, Unconfirmed };
ItfVerdict pass_itf_gate(AcceptContext& ctx, const std::string& data,
                         const std::optional<Polygon>& outline, TimePoint now);

}  // namespace quorvel
