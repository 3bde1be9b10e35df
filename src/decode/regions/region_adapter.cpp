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
    part.read_count = static_cast<int>(part.results.size());
    return part;
}

}  // namespace

EngineOutcome read_with_regions(const FrameInput& input) {
    RegionEngines engines{zxing_engine(), {}};
#if QUORVEL_HAVE_ZBAR
    if (input.flags.ZBAR_AVAILABLE) engines.zbar = scan_with_zbar;
#endif
    return read_regions(input, engines);
}

int accept_regions(const EngineOutcome& outcome, AcceptContext& ctx) {
    ctx.witness.engine = Engine::ZXing;
    const EngineOutcome by_zxing = results_of(outcome, Engine::ZXing);
    if (!by_zxing.results.empty()) accept_zxing(by_zxing, ctx);
#if QUORVEL_HAVE_ZBAR
    ctx.witness.engine = Engine::ZBar;
    const EngineOutcome by_zbar = results_of(outcome, Engine::ZBar);
    if (!by_zbar.results.empty()) accept_zbar(by_zbar, ctx);
#endif
    return outcome.read_count;
}

}  // namespace quorvel
