// The rules that keep wrong reads out, on raw results as the adapters report them, and through
// a pipeline whose adapters stand in for the engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/dispatch.h"
#include "decode/opencv_barcode_adapter.h"
#include "judge/read_screen.h"
#include "fixtures/fake_detectors.h"
#include "fixtures/pipeline_harness.h"

namespace quorvel {
namespace {

using testing::FakeDetectors;
using testing::PipelineHarness;

constexpr auto ZX = AdapterId::ZXing, ZB = AdapterId::ZBar, DM = AdapterId::Libdmtx,
               PD = AdapterId::Pdf417Decoder, OB = AdapterId::OpenCvBarcode,
               RG = AdapterId::Regions;

// Corners run clockwise from the top left, with y growing downwards: box(900, 470, 80, 2) spans x
// 900 to 980 and y 470 to 472.
Polygon box(float left, float top, float width, float height) {
    return {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
}

// Builds a result as an adapter would hand it over. Leaving out the polygon stands for an engine
// that gave no outline, which some rules treat differently.
RawResult raw(std::string type, std::string data, std::optional<Polygon> where = std::nullopt) {
    RawResult r;
    // Has to come before type is moved into type_name, or the lookup would see a moved-from
    // string.
    r.symbology = symbology_of(type);  // as the engine's adapter names it
    r.type_name = std::move(type);
    r.data = std::move(data);
    r.polygon = std::move(where);
    return r;
}

RawResult with_quiet_zone(RawResult r) {
    r.quiet_zone = true;
    return r;
}

// Wraps results as one adapter's report. The count is what the engine claims to have read, and it
// is taken before the vector is moved away.
EngineOutcome outcome(std::vector<RawResult> results) {
    EngineOutcome o;
    o.read_count = static_cast<int>(results.size());
    o.results = std::move(results);
    return o;
}

// Keeps the order of the results, so the comparisons below also check that screening does not
// reorder what it keeps.
std::vector<std::string> texts(const EngineOutcome& o) {
    std::vector<std::string> out;
    for (const RawResult& r : o.results) out.push_back(r.data);
    return out;
}

using Texts = std::vector<std::string>;

// Turns a rule into its bit for set_rules, so that a case can join rules with | or clear one with
// & ~.
constexpr unsigned bit(ScreenRule rule) { return static_cast<unsigned>(rule); }

// The three places the rules are tried on. SYMBOL covers x 800 to 1100 and y 400 to 560,
// INSIDE_SYMBOL lies wholly within it, and ELSEWHERE ends at x 300 and y 220, so it touches
// neither.
const Polygon SYMBOL = box(800, 400, 300, 160);
const Polygon INSIDE_SYMBOL = box(900, 470, 80, 2);  // one ZBar scan line across it
const Polygon ELSEWHERE = box(100, 100, 200, 120);

// The rules compare reads from different engines, so two names for one symbology must give the
// same key, or a repeat or a backing read would go unnoticed.
TEST(SymbologyKey, OneKeyWhicheverEngineNamesIt) {
    EXPECT_EQ(symbology_key(raw("I25", "")), symbology_key(raw("ITF", "")));
    EXPECT_EQ(symbology_key(raw("QRCODE", "")), symbology_key(raw("QRCode", "")));
    // Engines disagree on which of the EAN/UPC family a symbol is.
    EXPECT_EQ(symbology_key(raw("EAN13", "")), symbology_key(raw("UPC_A", "")));
    EXPECT_NE(symbology_key(raw("CODABAR", "")), symbology_key(raw("UPC_A", "")));
    // A type no switch governs is only ever itself.
    EXPECT_NE(symbology_key(raw("DataBar", "")), symbology_key(raw("DataBarExpanded", "")));
}

// The second text is two bytes that are not valid UTF-8, and it has to go the same way as the
// empty one. A fresh screen per adapter keeps one adapter's reads from affecting the next.
TEST(ReadScreen, EmptyTextsAreDroppedFromEveryAdapterAndCountsKept) {
    for (AdapterId id : {ZX, ZB, DM, PD, OB}) {
        SCOPED_TRACE(std::string(adapter_name(id)));
        ReadScreen screen;
        const EngineOutcome kept =
            screen.screen(id, outcome({raw("CODE128", ""), raw("CODE128", "\xff\xfe")}), 1);
        EXPECT_TRUE(kept.results.empty());
        EXPECT_EQ(kept.read_count, 2);  // dispatch still sees what the engine reported
    }
}

// ZXing-C++ reports the text first in frame 1, so both ZBar copies are dropped although they carry
// the name I25. In frame 2 ZBar comes first, and one of its two copies stays.
TEST(ReadScreen, ItfIsOneSightingPerFrameAcrossImagesAndEngines) {
    ReadScreen screen;
    const std::string itf = "12345678901231";
    EXPECT_EQ(texts(screen.screen(ZX, outcome({raw("ITF", itf)}), 1)), Texts{itf});
    EXPECT_EQ(texts(screen.screen(ZB, outcome({raw("I25", itf), raw("I25", itf)}), 1)), Texts{});
    // The next frame is a new sighting.
    EXPECT_EQ(texts(screen.screen(ZB, outcome({raw("I25", itf), raw("I25", itf)}), 2)),
              Texts{itf});
}

// A fragment is a run of digits inside a longer ITF text: 580005942059 is 15800059420594 without
// its first and last digit. It must go even when it stands before the whole in the list.
TEST(ReadScreen, ItfFragmentsOfALongerItfTextInTheFrameAreDropped) {
    const std::string whole = "15800059420594";
    struct Case {
        const char* what;
        std::vector<std::pair<AdapterId, std::vector<RawResult>>> adapters;
        Texts zbar_kept;
    };
    const Case cases[] = {
        {"fragment beside its whole in one ZBar list",
         {{ZB, {raw("I25", "580005942059"), raw("I25", whole)}}},
         {whole}},
        {"whole read by ZXing-C++ before ZBar",
         {{ZX, {raw("ITF", whole)}}, {ZB, {raw("I25", "80005942")}}},
         {}},
        {"a shorter ITF that is not part of the longer one stays",
         {{ZX, {raw("ITF", whole)}}, {ZB, {raw("I25", "123457")}}},
         {"123457"}},
        {"the same digits in another symbology are no ITF whole",
         {{ZB, {raw("CODE128", whole), raw("I25", "580005942059")}}},
         {whole, "580005942059"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadScreen screen;
        // Runs this rule alone, so that a short text which disappears cannot have been dropped by
        // another rule.
        screen.set_rules(static_cast<unsigned>(ScreenRule::ItfFragment));
        Texts kept;
        // The screen remembers earlier adapters of the frame, while kept is overwritten each time,
        // so the check sees the last adapter's texts.
        for (const auto& [id, results] : c.adapters) kept = texts(screen.screen(id, outcome(results), 1));
        EXPECT_EQ(kept, c.zbar_kept);
    }
}

// 123457 lies inside the Code-128 outline and goes. The two ITF texts at ELSEWHERE share one place
// but are of the same symbology, so neither counts as lying on another symbol.
TEST(ReadScreen, ItfLyingOnAnotherSymbologyIsDropped) {
    ReadScreen screen;
    const auto kept = screen.screen(
        ZB,
        outcome({raw("CODE128", "Corpus-128", SYMBOL), raw("I25", "123457", INSIDE_SYMBOL),
                 raw("I25", "12345670", ELSEWHERE), raw("I25", "98765432", ELSEWHERE)}),
        1);
    EXPECT_EQ(texts(kept), (Texts{"Corpus-128", "12345670", "98765432"}));
}

// OpenCV's detector finds EAN/UPC texts in ITF bars, and its quadrilateral can take in an ITF
// printed beside an EAN-13: neither makes the ITF a read on another symbol.
TEST(ReadScreen, AnOpenCvQuadrilateralIsNoSymbolAnItfLiesOn) {
    const RawResult itf = with_quiet_zone(raw("I25", "272344", INSIDE_SYMBOL));
    // The first OpenCV text was read by no other engine, the second was also read by ZBar at
    // another place. The ITF inside the outline has to pass in both cases.
    for (const RawResult& opencv :
         {raw("EAN_8", "47092266", SYMBOL), raw("EAN_13", "5535715207031", SYMBOL)}) {
        SCOPED_TRACE(opencv.data);
        ReadScreen screen;
        // Screened before the OpenCV read, because backing is looked up among reads the screen has
        // already seen.
        screen.screen(ZB, outcome({raw("EAN13", "5535715207031", ELSEWHERE)}), 1);
        screen.screen(OB, outcome({opencv}), 1);
        EXPECT_EQ(texts(screen.screen(RG, outcome({itf}), 1)), Texts{"272344"});
    }
}

// An OpenCV read is dropped when another symbology was read on its spot, or when it has neither an
// outline nor another engine's agreement. The same text from another engine outweighs a different
// symbology at that place.
TEST(ReadScreen, OpenCvReadsNeedBacking) {
    struct Case {
        const char* what;
        // Reads of the other engines, all screened as frame 1. The frame below belongs to the
        // OpenCV read alone, so the distance between them is the age of the backing.
        std::vector<std::pair<AdapterId, std::vector<RawResult>>> before;  // frame 1
        long long frame;
        RawResult opencv;
        bool published;
    };
    const RawResult phantom = raw("UPC_A", "848847109711", SYMBOL);
    // The age limit is inclusive: a text seen in frame 1 still backs a read in frame 1 +
    // BACKING_FRAMES, but not one frame later. Texts are matched across the EAN/UPC family, so
    // 036000291452 as UPC-A equals 0036000291452 as EAN-13.
    const Case cases[] = {
        {"on a Codabar symbol another engine read", {{ZB, {raw("CODABAR", "40156", INSIDE_SYMBOL)}}},
         1, phantom, false},
        {"no outline and nobody else read it", {}, 1, raw("EAN_13", "5901234123457"), false},
        {"an outline no other symbology lies on", {{ZB, {raw("CODABAR", "40156", ELSEWHERE)}}}, 1,
         phantom, true},
        {"the same text from ZXing-C++ in this frame",
         {{ZX, {raw("EAN13", "5901234123457", SYMBOL)}}, {ZB, {raw("CODE39", "X", SYMBOL)}}}, 1,
         raw("EAN_13", "5901234123457", SYMBOL), true},
        {"a UPC-A that ZBar read as EAN-13 with a leading 0",
         {{ZB, {raw("EAN13", "0036000291452")}}}, 1, raw("UPC_A", "036000291452"), true},
        {"the same text from another engine a few frames ago", {{ZB, {raw("EAN13", "96385074")}}},
         1 + ReadScreen::BACKING_FRAMES, raw("EAN_8", "96385074"), true},
        {"too long ago", {{ZB, {raw("EAN8", "96385074")}}}, 2 + ReadScreen::BACKING_FRAMES,
         raw("EAN_8", "96385074"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadScreen screen;
        for (const auto& [id, results] : c.before) screen.screen(id, outcome(results), 1);
        const auto kept = screen.screen(OB, outcome({c.opencv}), c.frame);
        EXPECT_EQ(kept.results.size(), c.published ? 1u : 0u);
    }
    // A read dropped for want of backing is no evidence against the stage that reads the spot
    // after it: the ITF it straightened is not "on another symbol".
    ReadScreen screen;
    // This ITF lies inside the outline of the OpenCV read that follows, which is why that read is
    // dropped.
    screen.screen(ZB, outcome({raw("I25", "665088", INSIDE_SYMBOL)}), 1);
    EXPECT_TRUE(screen.screen(OB, outcome({raw("EAN_8", "61660465", SYMBOL)}), 1).results.empty());
    // Begins with the digits 665088 that ZBar read, but it is the longer text, so it is the whole
    // and not a fragment.
    const RawResult straightened = raw("ITF", "66508801901305", INSIDE_SYMBOL);
    EXPECT_EQ(texts(screen.screen(RG, outcome({straightened}), 1)), Texts{"66508801901305"});
}

// ZXing-C++'s second look at the place of an OpenCV read tells a valid EAN/UPC text found in the
// bars of another symbology; the looks themselves are evidence and never reach acceptance.
TEST(ReadScreen, OpenCvReadsThatTheSecondLookContradictsAreDropped) {
    // Marks a result as a second look: ZXing-C++ made it, though it arrives in the OpenCV
    // adapter's list, and it may speak for or against a read without being one.
    const auto look = [](RawResult r) {
        r.engine = Engine::ZXing;
        r.evidence_only = true;
        return r;
    };
    const RawResult phantom = raw("UPC_A", "196842091150", SYMBOL);
    struct Case {
        const char* what;
        std::vector<RawResult> looks;
        unsigned rules;
        Texts published;
    };
    // A look counts against the read only if it lies on the same spot and says something else.
    // 0196842091150 is the same number with a leading 0, so it agrees. The looks are missing from
    // the expected texts even with every rule off.
    const Case cases[] = {
        {"nothing read there", {}, ALL_SCREEN_RULES, {"196842091150"}},
        {"a Code-128 there", {look(raw("Code128", "Any-128/q7", INSIDE_SYMBOL))}, ALL_SCREEN_RULES,
         {}},
        {"the same number as EAN-13", {look(raw("EAN13", "0196842091150", INSIDE_SYMBOL))},
         ALL_SCREEN_RULES, {"196842091150"}},
        {"another text elsewhere", {look(raw("Code128", "Any-128/q7", ELSEWHERE))},
         ALL_SCREEN_RULES, {"196842091150"}},
        {"rule off", {look(raw("Code128", "Any-128/q7", INSIDE_SYMBOL))},
         ALL_SCREEN_RULES & ~bit(ScreenRule::ContradictedOpenCvRead), {"196842091150"}},
        {"every rule off", {look(raw("Code128", "Any-128/q7", INSIDE_SYMBOL))}, 0,
         {"196842091150"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadScreen screen;
        screen.set_rules(c.rules);
        // The phantom comes before its looks, so the screen has to weigh the whole list before it
        // settles the first entry.
        std::vector<RawResult> results = {phantom};
        results.insert(results.end(), c.looks.begin(), c.looks.end());
        EXPECT_EQ(texts(screen.screen(OB, outcome(results), 1)), c.published);
    }
}

// Parts of tilted ITF symbols: short texts on a sliver of rows, short ZBar texts that ZXing-C++
// did not confirm, parts whose whole came first. Each case runs one rule; the last adapter's
// kept texts are checked.
TEST(ReadScreen, ShortItfTextsNeedMoreThanOneEngineOrRowBehindThem) {
    // One call to the screen. The order of steps matters as much as their frames, since a read can
    // be backed or contradicted only by what was screened before it.
    struct Step {
        AdapterId adapter;
        long long frame;
        std::vector<RawResult> results;
    };
    struct Case {
        const char* what;
        unsigned rules;
        std::vector<Step> steps;
        Texts kept;
    };
    // Slivers are judged by the height of the outline: 915046 covers 3 rows and goes, 0829220875
    // covers 55 and stays. A sliver also needs a differing ZBar text against it, so the steep
    // 0000091897, which ZBar read alike, is kept. In the second case the sliver is dropped in
    // frame 2, which leaves ZBar's equal text there without backing.
    const Case cases[] = {
        {"a short ZXing-C++ ITF on two rows, ZBar having read other parts",
         bit(ScreenRule::ItfSliver),
         {{ZB, 1, {raw("I25", "4649081830", box(1, 513, 1, 3))}},
          {ZX,
           2,
           {raw("ITF", "915046", box(659, 625, 262, 3)),
            raw("ITF", "0829220875", box(21, 20, 201, 55))}}},
         {"0829220875"}},
        {"a sliver that backed ZBar's part a frame before backs it no more",
         bit(ScreenRule::ItfSliver) | bit(ScreenRule::UnbackedShortItf),
         {{ZX, 1, {raw("ITF", "915046", box(659, 625, 262, 3))}},
          {ZB,
           1,
           {raw("I25", "915046", box(920, 622, 2, 5)),
            raw("I25", "4649081830", box(1, 513, 1, 3))}},
          {ZX, 2, {raw("ITF", "915046", box(659, 625, 262, 3))}},
          {ZB, 2, {raw("I25", "915046", box(920, 622, 2, 5))}}},
         {}},
        {"a sliver nothing contradicts: a short ITF turned steeply",
         bit(ScreenRule::ItfSliver),
         {{ZB, 1, {raw("I25", "0000091897", box(0, 44, 1, 2))}},
          {ZX, 2, {raw("ITF", "0000091897", box(0, 44, 7, 294))}}},
         {"0000091897"}},
        {"an ITF-14 and a ZBar read are never slivers",
         bit(ScreenRule::ItfSliver),
         {{ZX, 1, {raw("ITF", "27906120324958", box(563, 447, 541, 2))}},
          {ZB, 1, {raw("I25", "6388622565", box(801, 636, 392, 2))}}},
         {"6388622565"}},
        {"a part read by ZXing-C++ a frame after ZBar read the whole",
         bit(ScreenRule::ItfFragment),
         {{ZB, 1, {raw("I25", "01432395871665", SYMBOL)}},
          {ZX, 2, {raw("ITF", "01432395", SYMBOL)}}},
         {}},
        {"a short ZBar ITF where ZXing-C++ read nothing",
         bit(ScreenRule::UnbackedShortItf),
         {{ZX, 1, {}}, {ZB, 1, {raw("I25", "210476", SYMBOL)}}},
         {}},
        {"a short ZBar ITF whose ends show a quiet zone, where ZXing-C++ read nothing",
         bit(ScreenRule::UnbackedShortItf),
         {{ZX, 1, {}}, {ZB, 1, {with_quiet_zone(raw("I25", "210476", SYMBOL))}}},
         {"210476"}},
        {"a short ZBar ITF that ZXing-C++ read a few frames ago",
         bit(ScreenRule::UnbackedShortItf),
         {{ZX, 1, {raw("ITF", "0829220875", SYMBOL)}},
          {ZX, 3, {}},
          {ZB, 3, {raw("I25", "0829220875", SYMBOL)}}},
         {"0829220875"}},
        {"a short ZBar ITF when ZXing-C++ did not run",
         bit(ScreenRule::UnbackedShortItf),
         {{ZB, 1, {raw("I25", "0829220875", SYMBOL)}}},
         {"0829220875"}},
        {"an ITF-14 from ZBar alone",
         bit(ScreenRule::UnbackedShortItf),
         {{ZX, 1, {}}, {ZB, 1, {raw("I25", "30712345000010", SYMBOL)}}},
         {"30712345000010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadScreen screen;
        screen.set_rules(c.rules);
        Texts kept;
        // Steps share one screen, so what an earlier frame left behind takes part in the verdict
        // on the last step, the one checked.
        for (const Step& step : c.steps)
            kept = texts(screen.screen(step.adapter, outcome(step.results), step.frame));
        EXPECT_EQ(kept, c.kept);
    }
}

// The region stage reads with ZXing-C++ and ZBar (its results' engine says which); its reads
// meet the same rules as theirs.
TEST(ReadScreen, RegionStageReadsMeetTheRulesOfTheEnginesThatMadeThem) {
    // Names the engine behind a region read. The adapter is RG for the whole list, so this field
    // is what tells the two engines' reads apart.
    const auto by = [](Engine engine, RawResult r) {
        r.engine = engine;
        return r;
    };
    const std::string itf = "12345678901231";
    ReadScreen screen;
    // Seen in this frame before the region stage runs, so the same ITF text from that stage is a
    // repeat, although its outline is elsewhere.
    screen.screen(ZX, outcome({raw("ITF", itf, ELSEWHERE)}), 1);
    screen.screen(ZB, outcome({raw("QRCODE", "ﾃﾞｻﾞｲﾝQR", SYMBOL)}), 1);
    // Of seven reads two go: the repeated ITF, and 580005942059, which is part of the
    // 15800059420594 listed after it. The QR texts differ from ZBar's and the two Corpus texts
    // from each other, yet all pass.
    const auto kept = screen.screen(
        RG,
        outcome({by(Engine::ZXing, raw("ITF", itf, box(1300, 700, 200, 100))),
                 by(Engine::ZXing, raw("ITF", "580005942059", box(1300, 900, 200, 100))),
                 by(Engine::ZXing, raw("ITF", "15800059420594", box(1300, 900, 200, 100))),
                 by(Engine::ZXing, raw("QRCode", "蹬靼翌QR", INSIDE_SYMBOL)),
                 by(Engine::ZXing, raw("Code128", "Corpus-128", box(100, 700, 300, 80))),
                 by(Engine::ZBar, raw("CODE128", "Corpus-I28", box(120, 720, 300, 2))),
                 by(Engine::ZBar, raw("CODE39", "X7-39", box(600, 900, 300, 2)))}),
        1);
    // ITF once a frame and its fragments are dropped; texts that disagree on one spot are left
    // for the agreement book to settle.
    EXPECT_EQ(texts(kept), (Texts{"15800059420594", "蹬靼翌QR", "Corpus-128", "Corpus-I28", "X7-39"}));
}

// The Codabar on the same spot and the empty text would each cost a read its place with the rules
// on; with the mask at 0 both results stay. The loop then checks that looking up a rule by its
// listed name gives that same rule.
TEST(ReadScreen, RulesSwitchedOffLetEverythingBy) {
    ReadScreen screen;
    screen.set_rules(0);
    screen.screen(ZB, outcome({raw("CODABAR", "40156", SYMBOL)}), 1);
    const auto kept = screen.screen(OB, outcome({raw("UPC_A", "848847109711", SYMBOL), raw("X", "")}), 1);
    EXPECT_EQ(kept.results.size(), 2u);
    for (const ScreenRuleName& r : SCREEN_RULES) EXPECT_EQ(screen_rule_named(r.name), r.rule);
}

// Through the pipeline: ZBar's four images see a fragment and the whole ITF every frame; only
// the whole is published, and only on the third frame.
TEST(ReadScreen, PipelineConfirmsAnItfOnItsThirdFrameWithoutItsFragments) {
    EngineFlags flags;
    flags.ZBAR_AVAILABLE = true;
    PipelineHarness h(flags, [] { return std::make_unique<FakeDetectors>(); });
    // Clears the read function of each adapter in the dispatch order, so the fake installed next
    // is the sole source of reads while screening and publication run as they do in the program.
    for (AdapterId id : DISPATCH_ORDER) adapter_of(h.pipeline.adapters(), id).read = nullptr;
    // Reports the whole and its fragment four times over, eight results a frame. Screening has to
    // bring them down to one sighting, or the repeats within a frame could pass for confirmation.
    adapter_of(h.pipeline.adapters(), ZB).read = [](const FrameInput&) {
        std::vector<RawResult> four;
        for (int pass = 0; pass < 4; ++pass) {
            four.push_back(raw("I25", "15800059420594", SYMBOL));
            four.push_back(raw("I25", "580005942059", INSIDE_SYMBOL));
        }
        return outcome(four);
    };
    // Plain grey is enough, because the fake ignores its input and gives the same reads for each
    // frame.
    const cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(128));
    std::vector<std::size_t> published_after;
    for (int i = 0; i < 3; ++i) {
        h.scan(frame);
        published_after.push_back(h.sink.reads.size());
    }
    // Holds the running total after each scan, so it checks both that the third frame publishes
    // and that the first two do not. The label comes out as ITF although the fake named the type
    // I25.
    EXPECT_EQ(published_after, (std::vector<std::size_t>{0, 0, 1}));
    EXPECT_EQ(h.sink.label_data(),
              (std::vector<std::pair<std::string, std::string>>{{"ITF", "15800059420594"}}));
}

// ZXing-C++'s second looks at the detector's quadrilaterals: one that read a symbology the
// detector cannot decode is published as the region stage's read (the detector's own text there
// is dropped as contradicted); an EAN/UPC look stays evidence.
TEST(ReadScreen, PipelinePublishesASecondLookOfAnotherSymbologyAsARegionRead) {
    PipelineHarness h(EngineFlags{}, [] { return std::make_unique<FakeDetectors>(); });
    for (AdapterId id : DISPATCH_ORDER) adapter_of(h.pipeline.adapters(), id).read = nullptr;
    // Three results in one list: the detector's own text, a Code-128 look inside its outline that
    // contradicts it, and an EAN-13 look at another place with nothing against it.
    adapter_of(h.pipeline.adapters(), OB).read = [](const FrameInput&) {
        const auto look = [](RawResult r) {
            r.engine = Engine::ZXing;
            r.evidence_only = true;
            return r;
        };
        return outcome({raw("EAN_13", "5137957169797", SYMBOL),
                        look(raw("Code128", "Any-128/q7", INSIDE_SYMBOL)),
                        look(raw("EAN13", "5901234123457", ELSEWHERE))});
    };
    // One scan is enough here, unlike the ITF above that waits for its third frame. The EAN-13
    // look must stay out even though nothing contradicts it, since it is evidence and not a read.
    h.scan(cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(128)));
    EXPECT_EQ(h.sink.label_data(),
              (std::vector<std::pair<std::string, std::string>>{{"Code128", "Any-128/q7"}}));
}

}  // namespace
}  // namespace quorvel
