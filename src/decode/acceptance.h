#pragma once

#include <optional>
#include <string>

#include "bookkeeping/clock.h"
#include "bookkeeping/detection_registry.h"
#include "bookkeeping/itf_gate.h"
#include "decode/code_types.h"
#include "decode/raw_result.h"
#include "results/publication.h"

namespace quorvel {

class ReadScreen;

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
};

// The tail every adapter shares: repeat test → mark → outline (when there is one) → publish.
// Returns whether the read was published.
bool publish_if_new(AcceptContext& ctx, TimePoint now, const std::string& data,
                    const std::string& label, const std::optional<Polygon>& polygon);

// The ITF gate of the ZBar and ZXing adapters: form test, then confirmation.
enum class ItfVerdict { Pass, Invalid, Unconfirmed };
ItfVerdict pass_itf_gate(AcceptContext& ctx, const std::string& data, TimePoint now);

}  // namespace quorvel
