#include "judge/judge.h"

#include <exception>

#include <opencv2/imgproc.hpp>

#include "diagnostics/diagnostic_log.h"
#include "model/same_code.h"

namespace quorvel {

namespace {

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

// ZXing-C++'s second looks at OpenCV's quadrilaterals read straightened regions, as the region
// stage does. A look that read a symbology the detector cannot decode (the Code-128 in whose bars
// it found an EAN, the ITF-14 beside the EAN-13 it read) is a read of the stage: it is screened
// and judged as the stage's. A look that read EAN/UPC stays evidence for or against the
// detector's own text.
bool read_of_the_stage(const RawResult& look) {
    return look.evidence_only && !look.data.empty() && look.symbology &&
           info(*look.symbology).family != Family::EanUpc;
}

AdapterReads stage_reads_among(const AdapterReads& reads) {
    AdapterReads stage{AdapterId::Regions, {}};
    if (reads.adapter != AdapterId::OpenCvBarcode) return stage;
    for (const RawResult& r : reads.outcome.results) {
        if (!read_of_the_stage(r)) continue;
        stage.outcome.results.push_back(r);
        stage.outcome.results.back().evidence_only = false;
    }
    stage.outcome.read_count = static_cast<int>(stage.outcome.results.size());
    return stage;
}

}  // namespace

Judge::Judge(const AdapterTable& adapters, const Settings& settings, Clock& clock)
    : registry(clock), adapters_(adapters), settings_(settings) {
    quick_look_screen.screen_looks_beside(&screen);
    screen.set_explainer(&explainer);
    quick_look_screen.set_explainer(&explainer);
}

void Judge::set_step_period(double seconds) {
    agreement.set_step_period(seconds);
    itf.set_step_period(seconds);
}

void Judge::forget() {
    registry.clear();
    itf = ItfConfirmer{};
    agreement.clear();
    held_spots.clear();
    screen.clear();
    quick_look_screen.clear();
}

std::vector<Verdict> Judge::judge(const AdapterReads& reads, const FrameId& frame, TimePoint now) {
    // The book's rules follow the screen's switches, so that one switch measures a rule.
    agreement.set_rules({screen.on(ScreenRule::Agreement), screen.on(ScreenRule::SecondSighting),
                         screen.on(ScreenRule::OpenCvAlone) && other_ean_readers_,
                         screen.on(ScreenRule::WholeSymbol)});
    std::vector<Verdict> verdicts;
    judge_into(reads, frame, now, verdicts);
    return verdicts;
}

void Judge::judge_into(const AdapterReads& r, const FrameId& frame, TimePoint now,
                       std::vector<Verdict>& verdicts) {
    const std::string_view view = adapter_name(r.adapter);
    if (r.outcome.failed) {
        // A failed look is not reported: the step's own call of the engine says what is wrong.
        if (frame.kind == FrameId::Kind::Step)
            diag("[エンジンエラー] " + std::string(view) + ": " + r.outcome.failure);
        return;
    }
    const ReadTyper& type = adapter_of(adapters_, r.adapter).type;
    if (!type) return;
    const Witness witness{engine_of(r.adapter), static_cast<int>(r.adapter), frame.camera_frame};
    record_evidence(r.outcome, witness, now);

    ReadScreen& screening = frame.kind == FrameId::Kind::Look ? quick_look_screen : screen;
    const EngineOutcome screened = screening.screen(r.adapter, r.outcome, frame.number,
                                                    settings_.code_types, settings_.length_limits);
    std::vector<Read> reads;
    try {
        type(screened, ReadTyping{settings_.code_types, frame.number, witness}, reads);
    } catch (const std::exception& e) {
        diag("[検出エラー] " + std::string(view) + ": " + e.what());
    } catch (...) {
        diag("[検出エラー] " + std::string(view));
    }
    // The reads typed before a failure are still judged.

    std::vector<std::size_t> weighed;  // the verdicts the book decides, by place
    std::vector<Sighting> sightings;
    for (Read& read : reads) {
        if (read.symbology == Symbology::ITF) {
            if (std::optional<Verdict> stopped = pass_itf(read, frame, now)) {
                explain(*stopped, view);
                verdicts.push_back(std::move(*stopped));
                continue;
            }
        }
        if (read.switched_off) {
            verdicts.push_back(Verdict{Decision::Drop, "switched-off", std::move(read), 0, {}});
            explain(verdicts.back(), view);
            continue;
        }
        if (!read.symbology) {  // no switch governs it, so the book has nothing to weigh
            const Engine engine = read.witness.engine;
            verdicts.push_back(publish_or_repeat(std::move(read), now, 1, {engine}));
            explain(verdicts.back(), view);
            continue;
        }
        Sighting sighting{read.text, *read.symbology, read.outline, read.witness};
        sighting.partial_evidence = point_or_line(read.witness.engine, *read.symbology, read.outline);
        sightings.push_back(std::move(sighting));
        weighed.push_back(verdicts.size());
        verdicts.push_back(Verdict{Decision::Hold, {}, std::move(read), 0, {}});
    }

    // Every read of the adapter is in the book before any is weighed, so that the order an
    // engine listed its reads in decides nothing.
    for (const Sighting& s : sightings) agreement.record(s, now);
    for (std::size_t n = 0; n < weighed.size(); ++n) {
        const Sighting& s = sightings[n];
        Verdict& verdict = verdicts[weighed[n]];
        AgreementBook::Decision decision = agreement.decide(s, now);
        if (decision.verdict == AgreementBook::Verdict::Hold) {
            if (diagnostics_enabled())
                diag("[読取保留] " + std::string(decision.rule) + " " +
                     std::string(engine_name(s.witness.engine)) + " [" + verdict.read.label + "] " +
                     s.text);
            verdict.rule = decision.rule;
            verdict.witnesses = decision.witnesses;
            verdict.engines = std::move(decision.engines);
            verdict.hold_until = seconds_after(now, agreement.window_seconds());
            if (s.outline) held_spots.note(*s.outline, now, agreement.window_seconds());
        } else {
            verdict = publish_or_repeat(std::move(verdict.read), now, decision.witnesses,
                                        std::move(decision.engines));
        }
        explain(verdict, view);
    }

    if (const AdapterReads stage = stage_reads_among(r); !stage.outcome.results.empty())
        judge_into(stage, frame, now, verdicts);
}

// Reads made only to check another engine's read (ZXing-C++ reading OpenCV's quadrilateral
// straightened) are sightings of their spot like any other: the book weighs them for and against
// the texts read there, but they are never published. A switched-off symbology is no evidence.
void Judge::record_evidence(const EngineOutcome& outcome, const Witness& witness, TimePoint now) {
    for (const RawResult& r : outcome.results) {
        if (!r.evidence_only || r.data.empty() || read_of_the_stage(r) || !r.symbology) continue;
        if (!settings_.code_types.at(index_of(*r.symbology))) continue;
        Witness by = witness;
        by.engine = r.engine;
        agreement.record(Sighting{r.data, *r.symbology, r.polygon, by}, now);
    }
}

// The ITF gate: the form test, then three sightings on camera frames of their own. Nothing when
// the read goes on to the book.
std::optional<Verdict> Judge::pass_itf(const Read& read, const FrameId& frame, TimePoint now) {
    if (!_validate_itf_checksum(read.text)) {
        if (diagnostics_enabled()) diag("[ITFスキップ] 無効なITFデータ: " + read.text);
        return Verdict{Decision::Drop, "itf-form", read, 0, {}};
    }
    if (itf._confirm_itf_detection(read.text, now, frame.camera_frame)) return std::nullopt;
    if (read.outline) held_spots.note(*read.outline, now, itf.window_seconds());
    return Verdict{Decision::Hold, "itf-confirmation", read, 0, {},
                   seconds_after(now, itf.window_seconds())};
}

// A read let by: a repeat of a code logged lately (its outline then shows it as known), or a new
// row. With one row per code a read is logged under its symbology's display name and its code is
// told by its key, so that one code read by two engines, however each spelt it, is one row.
Verdict Judge::publish_or_repeat(Read read, TimePoint now, int witnesses,
                                 std::vector<Engine> engines) {
    const bool per_code = settings_.one_row_per_code && read.symbology;
    if (per_code) read.label = std::string(display_name(*read.symbology));
    const CodeKey key = per_code ? code_key(*read.symbology, read.text) : CodeKey{read.label, read.text};
    if (engines.empty()) engines.push_back(read.witness.engine);
    if (registry._is_duplicate(key.text, key.group, now, settings_.allow_duplicate)) {
        if (read.outline) registry._show_known(*read.outline, read.text);
        return Verdict{Decision::Repeat, {}, std::move(read), witnesses, std::move(engines)};
    }
    registry._mark_detected(key.text, key.group, now);
    if (read.outline) registry._draw_bbox(read.outline, read.text);
    return Verdict{Decision::Publish, {}, std::move(read), witnesses, std::move(engines)};
}

void Judge::explain(const Verdict& verdict, std::string_view view) const {
    if (!explainer) return;
    const Read& read = verdict.read;
    explainer(ReadExplanation{verdict.decision, verdict.rule, read.witness.engine, view,
                              read.witness.frame, read.label, read.text, verdict.witnesses,
                              verdict.engines});
}

}  // namespace quorvel
