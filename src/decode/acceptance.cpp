#include "decode/acceptance.h"

#include "diagnostics/diagnostic_log.h"
#include "model/symbology.h"

namespace quorvel {

namespace {

bool publish_now(AcceptContext& ctx, TimePoint now, const std::string& data,
                 const std::string& engine_label, const std::optional<Polygon>& polygon) {
    const std::string label = recorded_label(ctx, engine_label);
    if (ctx.registry._is_duplicate(data, label, now, ctx.allow_duplicate)) {
        if (ctx.tally) ++ctx.tally->repeats;
        return false;
    }
    if (ctx.tally) ++ctx.tally->published;
    ctx.registry._mark_detected(data, label, now);
    if (polygon) ctx.registry._draw_bbox(polygon, data);
    ctx.publisher._push_result(now, data, label, polygon);
    return true;
}

// A held read's place, worth a quick look for as long as its sightings count.
void note_held(AcceptContext& ctx, const std::optional<Polygon>& outline, TimePoint now,
               double seconds) {
    if (ctx.tally) ++ctx.tally->held;
    if (ctx.held_spots && outline) ctx.held_spots->note(*outline, now, seconds);
}

}  // namespace

std::string recorded_label(const AcceptContext& ctx, const std::string& label) {
    if (!ctx.one_row_per_code) return label;
    const std::optional<Symbology> symbology = symbology_of(label);
    return symbology ? std::string(display_name(*symbology)) : label;
}

bool publish_if_new(AcceptContext& ctx, TimePoint now, const std::string& data,
                    const std::string& label, const std::optional<Polygon>& polygon) {
    // A label no switch governs names nothing the book can weigh.
    const std::optional<Symbology> symbology = symbology_of(label);
    if (!ctx.agreement || !symbology) return publish_now(ctx, now, data, label, polygon);
    ctx.candidates.push_back({now, label, Sighting{data, *symbology, polygon, ctx.witness}});
    return true;
}

int settle_candidates(AcceptContext& ctx) {
    std::vector<Candidate> waiting = std::move(ctx.candidates);
    ctx.candidates.clear();
    if (!ctx.agreement) return 0;
    for (const Candidate& c : waiting) ctx.agreement->record(c.sighting, c.now);
    int published = 0;
    for (const Candidate& c : waiting) {
        const Sighting& s = c.sighting;
        if (ctx.agreement->verdict(s, c.now) == AgreementBook::Verdict::Hold) {
            if (diagnostics_enabled())
                diag("[読取保留] " + std::string(engine_name(s.witness.engine)) + " [" + c.label +
                     "] " + s.text);
            note_held(ctx, s.outline, c.now, ctx.agreement->window_seconds());
            continue;
        }
        if (publish_now(ctx, c.now, s.text, c.label, s.outline)) ++published;
    }
    return published;
}

ItfVerdict pass_itf_gate(AcceptContext& ctx, const std::string& data,
                         const std::optional<Polygon>& outline, TimePoint now) {
    if (!_validate_itf_checksum(data)) return ItfVerdict::Invalid;
    if (!ctx.itf._confirm_itf_detection(data, now, ctx.witness.frame)) {
        note_held(ctx, outline, now, ctx.itf.window_seconds());
        return ItfVerdict::Unconfirmed;
    }
    return ItfVerdict::Pass;
}

}  // namespace quorvel
