#include "bookkeeping/agreement.h"

#include <algorithm>
#include <array>

#include "model/gtin.h"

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

bool same_text(const Sighting& s, const std::string& text, Family family) {
    return family_of(s) == family && same_product(s.text, text);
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

}  // namespace

double AgreementBook::window_seconds() const {
    return std::max(AGREEMENT_WINDOW_SECONDS, STEPS_PER_WINDOW * step_period_);
}

std::vector<Witness> AgreementBook::witnesses_of(const std::string& text, Family family) const {
    std::vector<Witness> found;
    for (const Seen& seen : seen_)
        if (same_text(seen.sighting, text, family) &&
            std::find(found.begin(), found.end(), seen.sighting.witness) == found.end())
            found.push_back(seen.sighting.witness);
    return found;
}

double AgreementBook::support(const std::string& text, Family family) const {
    double total = 0;
    for (const Witness& w : witnesses_of(text, family)) total += weight_of(w, family);
    return total;
}

bool AgreementBook::one_witness_read_both(const std::string& a, const std::string& b,
                                          Family family) const {
    const std::vector<Witness> read_a = witnesses_of(a, family);
    const std::vector<Witness> read_b = witnesses_of(b, family);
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

AgreementBook::Verdict AgreementBook::verdict(const Sighting& sighting, TimePoint now) {
    forget_before(now);

    const SymbologyInfo& symbology = info(sighting.symbology);
    if (weak_needs_second_ && symbology.check == Check::Weak &&
        sighting.symbology != Symbology::ITF &&
        witnesses_of(sighting.text, symbology.family).size() < WEAK_CHECK_SIGHTINGS)
        return Verdict::Hold;

    if (!settle_contradictions_ || !sighting.outline) return Verdict::Publish;
    const double own = support(sighting.text, symbology.family);
    for (const Seen& other : seen_) {
        const Sighting& o = other.sighting;
        if (family_of(o) != symbology.family || same_product(o.text, sighting.text) ||
            part_and_whole(o, sighting) || !o.outline || !same_spot(*o.outline, *sighting.outline) ||
            (symbology.check == Check::Strong && o.symbology == sighting.symbology &&
             one_witness_read_both(o.text, sighting.text, symbology.family)))
            continue;
        const double theirs = support(o.text, symbology.family);
        // A tie stands until both texts are read steadily: then they are two symbols (or two
        // engines that will never agree), and holding both would lose a code for good.
        if (theirs > own || (theirs == own && own < STEADY_SUPPORT)) return Verdict::Hold;
    }
    return Verdict::Publish;
}

}  // namespace quorvel
