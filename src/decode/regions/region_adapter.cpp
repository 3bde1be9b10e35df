/*
 * Runs the region stage with the engines this build and the frame's flags allow, then splits the
 * mixed results by engine so that each adapter types its own.
 */
#include "decode/regions/region_adapter.h"

#include "decode/regions/region_stage.h"
#include "decode/zxing_adapter.h"
#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif

namespace quorvel {

namespace {

EngineOutcome results_of(const EngineOutcome& outcome, Engine engine) {
    EngineOutcome part;
    for (const RawResult& r : outcome.results)
        if (r.engine == engine) part.results.push_back(r);
    // Recounted for this engine alone; the outcome's other fields keep their defaults.
    part.read_count = static_cast<int>(part.results.size());
    return part;
}

}  // namespace

EngineOutcome read_with_regions(const FrameInput& input) {
    RegionEngines engines{zxing_engine(), {}};
#if QUORVEL_HAVE_ZBAR
    // Without the flag `zbar` stays empty, as in a build without ZBar.
    if (input.flags.ZBAR_AVAILABLE) engines.zbar = scan_with_zbar;
#endif
    return read_regions(input, engines);
}

void type_region_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                       std::vector<Read>& reads) {
    // A copy, since the witness's engine is rewritten before each adapter call.
    ReadTyping by = typing;
    by.witness.engine = Engine::ZXing;
    const EngineOutcome by_zxing = results_of(outcome, Engine::ZXing);
    if (!by_zxing.results.empty()) type_zxing_reads(by_zxing, by, reads);
#if QUORVEL_HAVE_ZBAR
    by.witness.engine = Engine::ZBar;
    const EngineOutcome by_zbar = results_of(outcome, Engine::ZBar);
    if (!by_zbar.results.empty()) type_zbar_reads(by_zbar, by, reads);
#endif
}

}  // namespace quorvel
