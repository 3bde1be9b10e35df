#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "judge/explanation.h"
#include "model/code_types.h"
#include "model/length_limits.h"
#include "model/raw_result.h"

namespace quorvel {

enum class AdapterId;

// The rules that keep plainly wrong reads from being published. Each one looks only at the raw
// results of the adapter being accepted and of the adapters before it in the same frame (and at
// what earlier frames left behind), so it works while a frame's adapters arrive one at a time.
enum class ScreenRule : unsigned {
    // A read without any text.
    EmptyText = 1u << 0,
    // An ITF text counts as one sighting per frame, however many images or engines read it.
    ItfOncePerFrame = 1u << 1,
    // An ITF text that is part of a longer ITF text read in the same frame or shortly before
    // (the engine that reads the part may come before the one that reads the whole).
    ItfFragment = 1u << 2,
    // An ITF read lying on a symbol that the frame's reads name as another symbology.
    ItfOnOtherSymbol = 1u << 3,
    // A read of OpenCV's barcode detector that nothing else backs.
    UnbackedOpenCvRead = 1u << 4,
    // Reads of one spot that disagree are settled by agreement (the agreement book): a text that
    // another read of the spot contradicts is held until independent reads back it more.
    Agreement = 1u << 5,
    // A ZXing-C++ ITF text shorter than an ITF-14 that only a sliver of rows agreed on, while
    // the frame or the frames just before hold an ITF text it does not explain: a row that
    // leaves a tilted symbol through its top or bottom edge can end in bars that pass for a
    // stop pattern, and only the few rows that leave it at that bar do. A short ITF turned so
    // far that few rows cross it whole is a sliver too, so a sliver alone is not enough, except
    // in a quick look (see screen_looks_beside).
    ItfSliver = 1u << 6,
    // A ZBar ITF text shorter than an ITF-14 that ZXing-C++ ran on and did not read, in this
    // frame or shortly before, and whose ends show no quiet zone in the frame: ZBar checks none,
    // so such texts are parts of longer symbols or bars found in print and texture. (ZXing-C++
    // asks for a wider quiet zone than many labels give a genuine short ITF.)
    UnbackedShortItf = 1u << 7,
    // A read of OpenCV's barcode detector where ZXing-C++, reading the detector's quadrilateral
    // straightened, read another text: the detector decodes EAN/UPC only and can find a valid
    // EAN/UPC text in the bars of a Code-128 or Code-39.
    ContradictedOpenCvRead = 1u << 8,
    // A text of a symbology with a weak check (EAN/UPC, Code-39, Codabar) is published only once
    // two independent reads agree on it (the agreement book).
    SecondSighting = 1u << 9,
    // An EAN/UPC text of OpenCV's barcode detector is published only once another engine read
    // it too: the detector finds valid numbers in stripes, grids and the bars of other
    // symbologies, and finds them again in every frame of a still scene (the agreement book).
    OpenCvAlone = 1u << 10,
    // A ZBar linear read whose outline is a point or a line (one or two scan lines crossed it)
    // is published only once another engine, or a fuller read of its own, backs it.
    WholeSymbol = 1u << 11,
    // A Code-39, Codabar or ITF text outside the lengths the settings allow.
    LengthLimits = 1u << 12,
};

struct ScreenRuleName {
    ScreenRule rule;
    std::string_view name;
};
inline constexpr std::array<ScreenRuleName, 13> SCREEN_RULES = {{
    {ScreenRule::EmptyText, "empty-text"},
    {ScreenRule::ItfOncePerFrame, "itf-once-per-frame"},
    {ScreenRule::ItfFragment, "itf-fragment"},
    {ScreenRule::ItfOnOtherSymbol, "itf-on-other-symbol"},
    {ScreenRule::UnbackedOpenCvRead, "unbacked-opencv-read"},
    {ScreenRule::Agreement, "agreement"},
    {ScreenRule::ItfSliver, "itf-sliver"},
    {ScreenRule::UnbackedShortItf, "unbacked-short-itf"},
    {ScreenRule::ContradictedOpenCvRead, "contradicted-opencv-read"},
    {ScreenRule::SecondSighting, "second-sighting"},
    {ScreenRule::OpenCvAlone, "opencv-alone"},
    {ScreenRule::WholeSymbol, "whole-symbol"},
    {ScreenRule::LengthLimits, "length-limits"},
}};
inline constexpr unsigned ALL_SCREEN_RULES = (1u << SCREEN_RULES.size()) - 1;

// The rule of a name in SCREEN_RULES, or nothing.
std::optional<ScreenRule> screen_rule_named(std::string_view name);

// A symbology key that is the same whichever engine read it (one key for the EAN/UPC family,
// whose engines disagree on which of them a symbol is).
std::string symbology_key(const RawResult& read);

// Screens each adapter's raw results before its acceptance half sees them. One per pipeline;
// called on the frame loop's thread, adapter by adapter in dispatch order.
class ReadScreen {
public:
    // How many frames back a text read by another engine still backs an OpenCV read, a
    // ZXing-C++ ITF read a short ZBar one, and an ITF whole makes its parts fragments.
    static constexpr long long BACKING_FRAMES = 30;
    // ITF texts shorter than this need ZXing-C++ behind them when ZBar reads them, and more
    // than a sliver of rows when ZXing-C++ does.
    static constexpr std::size_t ITF_14_DIGITS = 14;
    // The span of rows a ZXing-C++ ITF read must reach, as a share of its length: a sixth of
    // the lowest bar height a printed ITF has (15 % of its length).
    static constexpr double MIN_ITF_ROW_SPAN = 0.15 / 6;

    // The results of `adapter` in frame `frame_count` that may go on to acceptance. Read counts
    // and failure state are kept as they were: only publication is affected.
    // Reads of switched-off symbologies are no evidence for or against anything.
    // Texts outside `limits` are dropped.
    EngineOutcome screen(AdapterId adapter, const EngineOutcome& outcome, long long frame_count,
                         const CodeTypeSwitches& code_types = CodeTypeSwitches{},
                         const LengthLimits& limits = LengthLimits{});

    // Hears every read this screen drops, with the rule; none hears nothing.
    void set_explainer(const ReadExplainer* explainer) { explainer_ = explainer; }

    void set_rules(unsigned rules) { rules_ = rules; }
    unsigned rules() const { return rules_; }
    bool on(ScreenRule rule) const { return (rules_ & static_cast<unsigned>(rule)) != 0; }
    // Forgets everything seen, as for a new, unrelated input.
    void clear();

    // This screen screens quick looks, which read with ZXing-C++'s whole-frame read alone (and
    // straightened held places), beside the frame steps screened by `steps`:
    //  - an ITF text that is part of a whole the steps read lately is a fragment here too;
    //  - a short ZXing-C++ ITF sliver is dropped even alone: no region stage or ZBar in a look
    //    can tell a part of a turned symbol from a whole one. The next step reads the place
    //    straightened, and once a read there is held the looks read it that way too.
    void screen_looks_beside(const ReadScreen* steps) { steps_ = steps; }

private:
    struct Sighting {
        AdapterId adapter;
        Engine engine;
        std::string symbology;
        std::string text;
        std::optional<Polygon> outline;
        bool evidence = true;  // false for a symbology switched off: it backs and refutes nothing
        bool quiet_zone = false;
        std::optional<Symbology> type;  // none for a type no switch governs
        // ZXing-C++ or ZBar made it, as an adapter of its own or in the region stage.
        bool by_zxing() const { return engine == Engine::ZXing; }
        bool by_zbar() const { return engine == Engine::ZBar; }
    };

    void begin_frame(long long frame_count);
    bool keeps(AdapterId adapter, std::size_t index, const std::vector<Sighting>& own,
               const LengthLimits& limits);
    void note_dropped(ScreenRule rule, AdapterId adapter, const Sighting& read) const;
    bool itf_fragment(const Sighting& read, const std::vector<Sighting>& own) const;
    bool lies_on_other_symbol(const Sighting& read, const std::vector<Sighting>& own) const;
    bool unbacked_short_itf(const Sighting& read) const;
    bool itf_sliver(const Sighting& read, const std::vector<Sighting>& own) const;
    // Whether any read of the frame so far, or of the adapter being screened, passes `test`.
    template <typename Test>
    bool frame_has(const std::vector<Sighting>& own, Test test) const {
        return std::any_of(earlier_.begin(), earlier_.end(), test) ||
               std::any_of(own.begin(), own.end(),
                           [&](const Sighting& s) { return s.evidence && test(s); });
    }
    bool backed(const Sighting& read) const;
    bool contradicted(const Sighting& read) const;

    unsigned rules_ = ALL_SCREEN_RULES;
    long long frame_ = -1;
    std::vector<Sighting> earlier_;          // raw reads of the frame's earlier adapters
    std::set<std::string> itf_sighted_;      // ITF texts let through in this frame
    std::map<std::string, long long> read_elsewhere_;  // text → last frame another engine read it
    std::map<std::string, long long> zxing_itf_;   // ITF text → last frame ZXing-C++ let it by
    std::map<std::string, long long> itf_recent_;  // ITF text → last frame any engine read it
    bool zxing_ran_ = false;                       // ZXing-C++ reported on this frame
    const ReadScreen* steps_ = nullptr;            // set on the quick looks' screen
    std::vector<Sighting> second_looks_;  // what ZXing-C++ read where OpenCV's reads lie
    const ReadExplainer* explainer_ = nullptr;
};

}  // namespace quorvel
