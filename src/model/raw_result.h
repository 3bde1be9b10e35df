#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/engine.h"
#include "model/outline.h"
#include "model/symbology.h"

namespace quorvel {

// One symbol as an engine reported it, before any of this system's filters.
struct RawResult {
    std::string data;                 // the decoded bytes (may hold NULs or invalid UTF-8)
    std::string type_name;            // the engine's own type name or text ("I25", "QRCode", "EAN_13")
    std::optional<int> type_code;     // an integer type, where the engine gives one instead of a text
    std::optional<Polygon> polygon;   // absent when the engine gave no position
    int pass = 0;                     // which image or read of its engine produced it
    Engine engine = Engine::ZXing;    // the engine that read it (an adapter may use several)
    // A read made only to check another engine's read: it is evidence, never published.
    bool evidence_only = false;
    // The engine half saw the clear margin a genuine symbol has at both ends (looked for only
    // where the engine checks none and a part of another symbol could pass for a whole one).
    bool quiet_zone = false;
    // The symbology identifier the engine gave ("]C1", "]Q3", "]d2" …; empty where it gives
    // none): the only place that tells GS1 data, whose leading FNC1 is not in `data`.
    std::string symbology_id = {};
    // The symbology it is, as its adapter (the one place that knows the engine's spellings) named
    // it; none for a type no switch governs (DataBar, MaxiCode …).
    std::optional<Symbology> symbology = {};
};

// What one adapter's engine half returns for one frame.
struct EngineOutcome {
    std::vector<RawResult> results;   // in the engine's order
    int read_count = 0;               // the raw count the dispatcher adds up (ZXing, ZBar)
    bool failed = false;              // the engine half failed: nothing of it is usable
    std::string failure;              // the failure's text; set with failed == false, the engine
                                      // half stopped part-way and `results` hold what came before
};

}  // namespace quorvel
