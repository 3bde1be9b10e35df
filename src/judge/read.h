#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/code_types.h"
#include "model/engine.h"
#include "model/outline.h"
#include "model/raw_result.h"
#include "model/symbology.h"

namespace quorvel {

// Who read a text: one engine, looking at the whole frame or at one of the region stage's
// straightened regions (`source` tells which: the view), in one camera frame. An engine's
// enhancement passes over one frame agree with it by construction, and so does the same engine
// on another camera frame of a scene that did not change: see AgreementBook for when two
// sightings are independent.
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
    // The read ends where no quiet zone was seen, or its outline is a point or a line: it may be
    // a part of a symbol or bars found in texture, which its own engine would read again and
    // again the same way.
    bool partial_evidence = false;
};

// One read as its adapter hands it to the judge: typed and labelled by its engine's rules (the
// adapter is the one place that knows the engine's spellings), its text cleaned as that engine's
// reads are, where it lies and who read it.
struct Read {
    std::optional<Symbology> symbology;  // none for a type no switch governs: published as read
    std::string label;                   // the label the engine's rows are logged under
    std::string text;
    std::optional<Polygon> outline;
    Witness witness;
    // Its symbology's switch is off (or its engine's rules drop it, as the leading-zero rule
    // does an EAN-13 with every switch of the family off). An ITF still counts its sighting.
    bool switched_off = false;
};

// What an adapter knows when it types its engine half's results.
struct ReadTyping {
    const CodeTypeSwitches& code_types;
    long long frame_count = 0;  // the step's number, for the pace of the diagnostic log
    Witness witness{};          // the adapter's engine and view, and the camera frame
};

// An adapter's typing half: appends its engine half's results as reads, in the engine's order
// (a failure part-way keeps those appended), marking those its switches turn off. What an
// engine's rules leave out (a second read of one text) is left out with a line in the diagnostic
// log.
using ReadTyper =
    std::function<void(const EngineOutcome&, const ReadTyping&, std::vector<Read>& reads)>;

}  // namespace quorvel
