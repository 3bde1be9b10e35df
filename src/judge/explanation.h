#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/engine.h"

namespace quorvel {

// What became of one read on its way to a row.
enum class Decision { Publish, Repeat, Hold, Drop };

std::string_view decision_name(Decision decision);  // "publish", "repeat", "hold", "drop"

// One read's decision and the evidence behind it, for `quorvel-scan --explain` and the
// diagnostic log.
struct ReadExplanation {
    Decision decision = Decision::Publish;
    std::string_view rule;           // the rule that held or dropped it; empty otherwise
    Engine engine = Engine::ZXing;   // the engine that made this read
    std::string_view view;           // the adapter (view) it came through
    long long frame = 0;             // the camera frame (or still frame) it was read in
    std::string label;
    std::string text;
    int witnesses = 0;               // independent sightings of its code in the window
    std::vector<Engine> engines;     // the engines among them
};

using ReadExplainer = std::function<void(const ReadExplanation&)>;

// The few words a row carries about its evidence: "読み取り: zxing, zbar（2視点）".
std::string why_text(const std::vector<Engine>& engines, int witnesses);

}  // namespace quorvel
