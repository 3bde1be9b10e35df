#include "decode/acceptance.h"

#include <opencv2/imgproc.hpp>

#include "diagnostics/diagnostic_log.h"
#include "model/same_code.h"
#include "model/symbology.h"

namespace quorvel {

namespace {

// The repeat memory's key of a read: its text and label, or with one row per code, the code
// itself whatever the engine called it.
std::pair<std::string, std::string> repeat_key(const AcceptContext& ctx, const std::string& data,
                                               const std::string& label) {
    if (!ctx.one_row_per_code) return {data, label};
    const std::optional<Symbology> symbology = symbology_of(label);
    if (!symbology) return {data, label};
    CodeKey key = code_key(*symbology, data);
    return {std::move(key.text), std::move(key.group)};
}

bool publish_now(AcceptContext& ctx, TimePoint now, const std::string& data,
                 const std::string& engine_label, const std::optional<Polygon>& polygon,
                 int witnesses = 1, std::vector<Engine> engines = {}) {
    const std::string label = recorded_label(ctx, engine_label);
    if (engines.empty()) engines.push_back(ctx.witness.engine);
    const auto [key_data, key_label] = repeat_key(ctx, data, label);
    if (ctx.registry._is_duplicate(key_data, key_label, now, ctx.allow_duplicate)) {
        if (ctx.tally) ++ctx.tally->repeats;
        if (polygon) ctx.registry._show_known(*polygon, data);
        explain(ctx, Decision::Repeat, {}, label, data, witnesses, std::move(engines));
        return false;
    }
    if (ctx.tally) ++ctx.tally->published;
    ctx.registry._mark_detected(key_data, key_label, now);
    if (polygon) ctx.registry._draw_bbox(polygon, data);
    const std::string why = why_text(engines, witnesses);
    explain(ctx, Decision::Publish, {}, label, data, witnesses, std::move(engines));
    ctx.publisher._push_result(now, data, label, polygon, why);
    return true;
}

// A held read's place, worth a quick look for as long as its sightings count.
void note_held(AcceptContext& ctx, const std::optional<Polygon>& outline, TimePoint now,
               double seconds) {
    if (ctx.tally) ++ctx.tally->held;
    if (ctx.held_spots && outline) ctx.held_spots->note(*outline, now, seconds);
}

// An outline thinner than this is a point or a line.
constexpr float MIN_OUTLINE_THICKNESS_PX = 3.0f;

// A ZBar linear read whose outline is a point or a line: only one or two of its scan lines
// crossed whatever gave it, where a symbol in view is crossed by every row it spans. (ZXing-C++
// outlines a linear read by the rows that agreed on it, and checks its quiet zones itself.)
bool point_or_line(Engine engine, Symbology symbology, const std::optional<Polygon>& outline) {
    const Family family = info(symbology).family;
    if (engine != Engine::ZBar || family == Family::Matrix || family == Family::Stacked ||
        !outline)
        return false;
    if (outline->size() < 3) return true;
    const cv::Size2f size = cv::minAreaRect(*outline).size;
    return std::min(size.width, size.height) < MIN_OUTLINE_THICKNESS_PX;
}

}  // namespace

void explain(const AcceptContext& ctx, Decision decision, std::string_view rule,
             const std::string& label, const std::string& text, int witnesses,
             std::vector<Engine> engines) {
    if (!ctx.explain || !*ctx.explain) return;
    ReadExplanation e{decision, rule, ctx.witness.engine, ctx.view, ctx.witness.frame, label, text,
                      witnesses, std::move(engines)};
    (*ctx.explain)(e);
}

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
    Sighting sighting{data, *symbology, polygon, ctx.witness};
    sighting.partial_evidence = point_or_line(ctx.witness.engine, *symbology, polygon);
    ctx.candidates.push_back({now, label, std::move(sighting)});
    return true;
}

int settle_candidates(AcceptContext& ctx) {
    std::vector<Candidate> waiting = std::move(ctx.candidates);
    ctx.candidates.clear();
    if (!ctx.agreement) return 0;
    for (const Candidate& c : waiting) ctx.agreement->record(c.sighting, c.now);
    int published = 0;
    const Witness adapter_witness = ctx.witness;
    for (const Candidate& c : waiting) {
        const Sighting& s = c.sighting;
        ctx.witness = s.witness;  // an adapter with two engines settles them together
        AgreementBook::Decision decision = ctx.agreement->decide(s, c.now);
        if (decision.verdict == AgreementBook::Verdict::Hold) {
            if (diagnostics_enabled())
                diag("[読取保留] " + std::string(decision.rule) + " " +
                     std::string(engine_name(s.witness.engine)) + " [" + c.label + "] " + s.text);
            explain(ctx, Decision::Hold, decision.rule, c.label, s.text, decision.witnesses,
                    std::move(decision.engines));
            note_held(ctx, s.outline, c.now, ctx.agreement->window_seconds());
            continue;
        }
        if (publish_now(ctx, c.now, s.text, c.label, s.outline, decision.witnesses,
                        std::move(decision.engines)))
            ++published;
    }
    ctx.witness = adapter_witness;
    return published;
}

ItfVerdict pass_itf_gate(AcceptContext& ctx, const std::string& data,
                         const std::optional<Polygon>& outline, TimePoint now) {
    if (!_validate_itf_checksum(data)) {
        explain(ctx, Decision::Drop, "itf-form", "ITF", data);
        return ItfVerdict::Invalid;
    }
    if (!ctx.itf._confirm_itf_detection(data, now, ctx.witness.frame)) {
        explain(ctx, Decision::Hold, "itf-confirmation", "ITF", data);
        note_held(ctx, outline, now, ctx.itf.window_seconds());
        return ItfVerdict::Unconfirmed;
    }
    return ItfVerdict::Pass;
}

}  // namespace quorvel
