#include "judge/agreement.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "model/same_code.h"

namespace quorvel {

namespace {

// How much one witness of an engine weighs where that engine is known to misread more often
// than the others; every other witness weighs 1, so that a tie between ZBar and another engine
// goes to the other. Measured on the real photos with no screening rule in force
// (docs/read-rates.md, commit 87dfde7): of 22 wrong texts ZBar made 17 (EAN/UPC numbers with
// valid check digits, QR texts in another character set, Codabar with its start and stop
// characters), OpenCV's barcode detector 4 (all EAN/UPC) and ZXing-C++ 1.
struct Trust {
    std::optional<Family> family;  // nothing: every family
    Engine engine;
    double weight;
};
constexpr std::array<Trust, 2> LESS_TRUSTED = {{
    {std::nullopt, Engine::ZBar, 0.75},
    {Family::EanUpc, Engine::OpenCvBarcode, 0.75},
}};

double weight_of(const Witness& w, Family family) {
    for (const Trust& t : LESS_TRUSTED)
        if ((!t.family || t.family == family) && t.engine == w.engine) return t.weight;
    return 1.0;
}

Family family_of(const Sighting& s) { return info(s.symbology).family; }

// One code, however each engine named and spelt it.
bool same_code(const Sighting& a, const Sighting& b) {
    return family_of(a) == family_of(b) &&
           code_key(a.symbology, a.text).text == code_key(b.symbology, b.text).text;
}

// An ITF or Code-39 text holding another text of its symbology is its whole, not another text for
// it: the part is what an engine read of a tilted symbol before another read all of it. Neither
// carries a check that a part would fail.
bool part_and_whole(const Sighting& a, const Sighting& b) {
    if (a.symbology != b.symbology ||
        (a.symbology != Symbology::ITF && a.symbology != Symbology::Code39))
        return false;
    const auto holds = [](const std::string& whole, const std::string& part) {
        return whole.size() > part.size() && whole.find(part) != std::string::npos;
    };
    return holds(a.text, b.text) || holds(b.text, a.text);
}

// Whether one engine's two looks at a spot saw the same pixels: the outline neither moved nor
// changed scale by more than VIEW_CHANGE of its size. Two reads without outlines are one view.
bool same_view(const std::optional<Polygon>& a, const std::optional<Polygon>& b) {
    if (!a || !b || a->empty() || b->empty()) return !a == !b;
    const cv::Rect ra = cv::boundingRect(*a), rb = cv::boundingRect(*b);
    const double size_a = std::max({ra.width, ra.height, 1});
    const double size_b = std::max({rb.width, rb.height, 1});
    const cv::Point2f shift = centre_of(*a) - centre_of(*b);
    return std::hypot(shift.x, shift.y) <= AgreementBook::VIEW_CHANGE * std::max(size_a, size_b) &&
           std::abs(size_a - size_b) <= AgreementBook::VIEW_CHANGE * std::max(size_a, size_b);
}

// One witness: the same engine through the same view of one camera frame (its enhancement passes
// may outline a symbol a little differently), or of a spot that did not change.
bool one_witness(const Sighting& a, const Sighting& b) {
    return a.witness == b.witness ||
           (a.witness.engine == b.witness.engine && a.witness.source == b.witness.source &&
            same_view(a.outline, b.outline));
}

// Whether two outlines are apart: neither lies over the other's centre (a scan line across a
// symbol lies over it; two labels side by side whose margins touch do not).
bool apart(const Polygon& a, const Polygon& b) {
    const auto covers = [](const Polygon& outline, cv::Point2f point) {
        if (outline.size() < 3) return false;
        std::vector<cv::Point2f> hull;
        cv::convexHull(outline, hull);
        return cv::pointPolygonTest(hull, point, false) >= 0;
    };
    return !covers(a, centre_of(b)) && !covers(b, centre_of(a));
}

// Reads that an engine is known to make again and again the same way where there is no such
// symbol, and that only another engine can vouch for.
bool needs_other_engine(const Sighting& s, const AgreementRules& rules) {
    if (rules.opencv_needs_other && s.witness.engine == Engine::OpenCvBarcode &&
        family_of(s) == Family::EanUpc)
        return true;
    return rules.partial_needs_other && s.partial_evidence;
}

}  // namespace

double AgreementBook::window_seconds() const {
    return std::max(AGREEMENT_WINDOW_SECONDS, STEPS_PER_WINDOW * step_period_);
}

std::vector<const Sighting*> AgreementBook::witnesses_of(const Sighting& read) const {
    // Sightings gather into witnesses: one joins the first witness it is one with through any of
    // that witness's sightings, so a chain of one engine's looks at one still scene (another pass
    // here, another frame there) stays one vote.
    std::vector<std::vector<const Sighting*>> witnesses;
    for (const Seen& seen : seen_) {
        if (!same_code(seen.sighting, read)) continue;
        const auto joins = [&](const std::vector<const Sighting*>& w) {
            return std::any_of(w.begin(), w.end(),
                               [&](const Sighting* s) { return one_witness(*s, seen.sighting); });
        };
        const auto it = std::find_if(witnesses.begin(), witnesses.end(), joins);
        if (it != witnesses.end())
            it->push_back(&seen.sighting);
        else
            witnesses.push_back({&seen.sighting});
    }
    std::vector<const Sighting*> found;
    for (const auto& w : witnesses) found.push_back(w.front());
    return found;
}

double AgreementBook::support(const Sighting& read) const {
    double total = 0;
    for (const Sighting* s : witnesses_of(read)) total += weight_of(s->witness, family_of(read));
    return total;
}

bool AgreementBook::one_witness_read_both(const Sighting& a, const Sighting& b) const {
    // Side by side in one pass: the same engine, view and camera frame.
    const auto witnesses = [&](const Sighting& read) {
        std::vector<Witness> found;
        for (const Seen& seen : seen_)
            if (same_code(seen.sighting, read)) found.push_back(seen.sighting.witness);
        return found;
    };
    const std::vector<Witness> read_a = witnesses(a), read_b = witnesses(b);
    return std::any_of(read_a.begin(), read_a.end(), [&](const Witness& w) {
        return std::find(read_b.begin(), read_b.end(), w) != read_b.end();
    });
}

void AgreementBook::forget_before(TimePoint now) {
    const double window = window_seconds();
    std::erase_if(seen_, [&](const Seen& s) { return seconds_between(s.when, now) > window; });
}

void AgreementBook::record(const Sighting& sighting, TimePoint now) {
    forget_before(now);
    seen_.push_back({sighting, now});
}

AgreementBook::Decision AgreementBook::decide(const Sighting& sighting, TimePoint now) {
    forget_before(now);

    const SymbologyInfo& symbology = info(sighting.symbology);
    const std::vector<const Sighting*> witnesses = witnesses_of(sighting);
    Decision decision;
    decision.witnesses = static_cast<int>(witnesses.size());
    for (const Sighting* w : witnesses)
        if (std::find(decision.engines.begin(), decision.engines.end(), w->witness.engine) ==
            decision.engines.end())
            decision.engines.push_back(w->witness.engine);
    const auto hold = [&](std::string_view rule) {
        decision.verdict = Verdict::Hold;
        decision.rule = rule;
        return decision;
    };

    if (rules_.weak_needs_second && symbology.check == Check::Weak &&
        sighting.symbology != Symbology::ITF && witnesses.size() < WEAK_CHECK_SIGHTINGS)
        return hold("second-sighting");
    // A read its own engine is known to make up is vouched for only by another engine, or by
    // a read of the same engine without that doubt.
    if (needs_other_engine(sighting, rules_) &&
        std::none_of(witnesses.begin(), witnesses.end(), [&](const Sighting* w) {
            return w->witness.engine != sighting.witness.engine || !needs_other_engine(*w, rules_);
        }))
        return hold(sighting.witness.engine == Engine::OpenCvBarcode ? "opencv-alone"
                                                                      : "whole-symbol");

    if (!rules_.settle_contradictions || !sighting.outline) return decision;
    const double own = support(sighting);
    for (const Seen& other : seen_) {
        const Sighting& o = other.sighting;
        if (family_of(o) != symbology.family || same_code(o, sighting) ||
            part_and_whole(o, sighting) || !o.outline || !same_spot(*o.outline, *sighting.outline) ||
            (symbology.check == Check::Strong && o.symbology == sighting.symbology &&
             one_witness_read_both(o, sighting)))
            continue;
        const double theirs = support(o);
        // A tie between texts read at outlines that are apart is two symbols; on one place it
        // stands until a witness of its own settles it.
        if (theirs > own || (theirs == own && !apart(*o.outline, *sighting.outline)))
            return hold("agreement");
    }
    return decision;
}

}  // namespace quorvel
