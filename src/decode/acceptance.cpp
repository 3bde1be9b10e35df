#include "decode/acceptance.h"

#include "diagnostics/diagnostic_log.h"
#include "model/symbology.h"

namespace quorvel {

namespace {

bool publish_now(AcceptContext& ctx, TimePoint now, const std::string& data,
                 const std::string& label, const std::optional<Polygon>& polygon) {
    if (ctx.registry._is_duplicate(data, label, now, ctx.allow_duplicate)) return false;
    ctx.registry._mark_detected(data, label, now);
    if (polygon) ctx.registry._draw_bbox(polygon, data);
    ctx.publisher._push_result(now, data, label, polygon);
    return true;
}

Sighting sighting_of(const Candidate& c, Symbology symbology) {
    return {c.data, symbology, c.polygon, c.witness};
}

}  // namespace

bool publish_if_new(AcceptContext& ctx, TimePoint now, const std::string& data,
                    const std::string& label, const std::optional<Polygon>& polygon) {
    // A label no switch governs names nothing the book can weigh.
    if (!ctx.agreement || !symbology_of(label)) return publish_now(ctx, now, data, label, polygon);
    ctx.candidates.push_back({now, data, label, polygon, ctx.witness});
    return true;
}

int settle_candidates(AcceptContext& ctx) {
    std::vector<Candidate> waiting = std::move(ctx.candidates);
    ctx.candidates.clear();
    if (!ctx.agreement) return 0;
    for (const Candidate& c : waiting)
        ctx.agreement->record(sighting_of(c, *symbology_of(c.label)), c.now);
    int published = 0;
    for (const Candidate& c : waiting) {
        const Sighting s = sighting_of(c, *symbology_of(c.label));
        if (ctx.agreement->verdict(s, c.now) == AgreementBook::Verdict::Hold) {
            if (diagnostics_enabled())
                diag("[読取保留] " + std::string(engine_name(c.witness.engine)) + " [" + c.label +
                     "] " + c.data);
            continue;
        }
        if (publish_now(ctx, c.now, c.data, c.label, c.polygon)) ++published;
    }
    return published;
}

ItfVerdict pass_itf_gate(AcceptContext& ctx, const std::string& data, TimePoint now) {
    if (!_validate_itf_checksum(data)) return ItfVerdict::Invalid;
    if (!ctx.itf._confirm_itf_detection(data, now, ctx.witness.frame))
        return ItfVerdict::Unconfirmed;
    return ItfVerdict::Pass;
}

}  // namespace quorvel
