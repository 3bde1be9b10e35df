#include "decode/regions/region_adapter.h"

#include "decode/regions/region_stage.h"
#include "decode/zxing_adapter.h"
#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif

namespace quorvel {

namespace {

EngineOutcome results_of_pass(const EngineOutcome& outcome, int pass) {
    EngineOutcome part;
    for (const RawResult& r : outcome.results)
        if (r.pass == pass) part.results.push_back(r);
    part.read_count = static_cast<int>(part.results.size());
    return part;
}

}  // namespace

EngineOutcome read_with_regions(const FrameInput& input) {
    RegionEngines engines{zxing_engine(), {}};
#if QUORVEL_HAVE_ZBAR
    engines.zbar = scan_with_zbar;
#endif
    return read_regions(input, engines);
}

int accept_regions(const EngineOutcome& outcome, AcceptContext& ctx) {
    const EngineOutcome by_zxing = results_of_pass(outcome, REGION_ZXING_PASS);
    if (!by_zxing.results.empty()) accept_zxing(by_zxing, ctx);
#if QUORVEL_HAVE_ZBAR
    const EngineOutcome by_zbar = results_of_pass(outcome, REGION_ZBAR_PASS);
    if (!by_zbar.results.empty()) accept_zbar(by_zbar, ctx);
#endif
    return outcome.read_count;
}

}  // namespace quorvel
