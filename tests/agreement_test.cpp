// Disagreeing reads settled by agreement, weak-check reads held for a second sighting, and what
// "one spot" means for outlines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "judge/agreement.h"
#include "fixtures/pipeline_harness.h"
#include "model/symbology.h"

namespace quorvel {
namespace {

using Verdict = AgreementBook::Verdict;
constexpr Verdict P = Verdict::Publish, H = Verdict::Hold;

// Corners run from the top left through top right and bottom right to bottom left, with y growing
// downwards: box(800, 400, 300, 160) ends at (1100, 560).
Polygon box(float left, float top, float width, float height) {
    return {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
}

// A linear symbol's rows as ZXing-C++ outlines them, and one ZBar scan line across it.
const Polygon BARS = box(800, 400, 300, 160);
// Covers x 820 to 1080 and y 470 to 472, so it lies wholly inside BARS.
const Polygon SCAN_LINE = box(820, 470, 260, 2);
// Ends at x 400 and y 260, left of BARS and above it, so reads here cannot overlap reads there.
const Polygon ELSEWHERE = box(100, 100, 300, 160);
// The same symbol after the hand holding it moved by a tenth of its width.
const Polygon MOVED = box(830, 410, 300, 160);
// Another 30 pixels to the right of MOVED and 10 up, which makes it a third distinct view, 60
// pixels from BARS.
const Polygon MOVED_AGAIN = box(860, 400, 300, 160);

// One row of a scenario: a sighting and the verdict expected just after it is recorded. The time
// and the frame number are given separately, because age and independence are judged from
// different things.
struct Read {
    double at;  // seconds from the start
    Engine engine;
    long long frame;
    Symbology symbology;
    const char* text;
    Polygon outline;
    Verdict expected;
    bool partial = false;  // no quiet zone seen, or an outline of one or two scan lines
};

// Plays the rows in order into a fresh book, so no evidence leaks from one scenario to the next.
// The verdict is asked right after its own sighting is recorded: a row sees itself and the rows
// above it, and a later row does not change what an earlier one was expected to give.
void play(const char* what, const std::vector<Read>& reads, double step_period = 0) {
    SCOPED_TRACE(what);
    testing::FakeClock clock;
    // The clock is read once and not advanced; each row's time is an offset from this start, so
    // 0.1 means a tenth of a second after it.
    const TimePoint start = clock.now();
    AgreementBook book;
    book.set_step_period(step_period);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const Read& r = reads[i];
        const TimePoint now = start + std::chrono::duration_cast<TimePoint::duration>(
                                          std::chrono::duration<double>(r.at));
        // The witness is built from the engine and the frame alone, so two rows of one engine on
        // one frame have equal witnesses even when their outlines differ.
        Sighting s{r.text, r.symbology, r.outline,
                   Witness{r.engine, static_cast<int>(r.engine), r.frame}};
        s.partial_evidence = r.partial;
        book.record(s, now);
        EXPECT_EQ(book.verdict(s, now), r.expected) << "read " << i << " (" << r.text << ")";
    }
}

constexpr auto ZX = Engine::ZXing, ZB = Engine::ZBar, OB = Engine::OpenCvBarcode;
constexpr auto EAN13 = Symbology::EAN13, UPCA = Symbology::UPCA, UPCE = Symbology::UPCE,
               QR = Symbology::QRCode, C128 = Symbology::Code128, C39 = Symbology::Code39;

TEST(Agreement, WeakCheckTextsWaitForASecondIndependentSighting) {
    play("a lone EAN-13 waits; a second engine on the frame publishes it",
         {{0.0, ZX, 1, EAN13, "4901234567894", BARS, H},
          {0.0, ZB, 1, EAN13, "4901234567894", SCAN_LINE, P}});
    // The outline has moved 30 pixels right and 10 down between the frames, which is what makes
    // the second read count as a new view.
    play("or the same engine on a view that moved",
         {{0.0, ZX, 1, EAN13, "4901234567894", BARS, H},
          {0.03, ZX, 2, EAN13, "4901234567894", MOVED, P}});
    // The third outline differs from the first by one pixel in its left edge and its height, and
    // that is still taken for the same view.
    play("the same engine on identical camera frames is one witness, however many frames",
         {{0.0, ZX, 1, EAN13, "4901234567894", BARS, H},
          {0.03, ZX, 2, EAN13, "4901234567894", BARS, H},
          {0.06, ZX, 3, EAN13, "4901234567894", box(801, 400, 300, 161), H}});
    // The outline grows from 2 to 120 pixels in height, far more than the movement that counted
    // above, but the frame number is the same, so it brings no second witness.
    play("an engine's images of one frame are one witness, however it outlines the symbol",
         {{0.0, ZB, 1, EAN13, "4901234567894", SCAN_LINE, H},
          {0.0, ZB, 1, EAN13, "4901234567894", box(820, 420, 260, 120), H}});
    // Frame 2 repeats both outlines of frame 1 in the other order. Were a read compared with just
    // the latest outline, the change of shape could pass for movement and publish the text.
    play("and stay one on identical frames, whichever image outlined it",
         {{0.0, ZB, 1, EAN13, "4901234567894", SCAN_LINE, H},
          {0.0, ZB, 1, EAN13, "4901234567894", box(820, 420, 260, 120), H},
          {0.1, ZB, 2, EAN13, "4901234567894", box(820, 420, 260, 120), H},
          {0.1, ZB, 2, EAN13, "4901234567894", SCAN_LINE, H}});
    // A UPC-A number is the EAN-13 number with a zero in front, so 036000291452 and 0036000291452
    // must be counted as one text and not as a contradiction.
    play("the UPC-A and its EAN-13 spelling agree",
         {{0.0, ZX, 1, UPCA, "036000291452", BARS, H},
          {0.0, ZB, 1, EAN13, "0036000291452", SCAN_LINE, P}});
    // ZBar's second frame shows the same line and adds nothing; the ZXing read of that frame is
    // the second witness.
    play("a Code-39 needs agreement too",
         {{0.0, ZB, 1, C39, "A-1", SCAN_LINE, H}, {0.1, ZB, 2, C39, "A-1", SCAN_LINE, H},
          {0.1, ZX, 2, C39, "A-1", BARS, P}});
    // Both texts are published from one engine and one frame. They sit on separate spots, so
    // neither bears on the other.
    play("strong checks are published on their first sighting",
         {{0.0, ZX, 1, QR, "https://quorvel.example/q", BARS, P},
          {0.0, ZX, 1, C128, "Quorvel-128", ELSEWHERE, P}});
    // At 1.2 s the first read has expired, so the moved view stands alone and is held. At 1.3 s
    // the read before it is 0.1 s old and seen from another view, so the two agree.
    play("the wait is bounded: a sighting older than the window no longer counts",
         {{0.0, ZX, 1, EAN13, "4901234567894", BARS, H},
          {1.2, ZX, 30, EAN13, "4901234567894", MOVED, H},
          {1.3, ZX, 33, EAN13, "4901234567894", MOVED_AGAIN, P}});
    // With a step period of 0.7 s a read 0.7 s old still counts. The last row comes 1.8 s after
    // the one before it, which is too old even for the stretched window, so it waits again.
    play("the window stretches with slow steps: two steps 0.7 s apart agree",
         {{0.0, ZX, 1, EAN13, "4901234567894", BARS, H},
          {0.7, ZX, 21, EAN13, "4901234567894", MOVED, P},
          {2.5, ZX, 75, EAN13, "4901234567894", MOVED_AGAIN, H}},
         0.7);
}

// In the first scenario the UPC-A text is held while it stands one against one and published once
// a second engine reads it. ZBar's text stays held a frame later, as repeating it from the same
// view adds no support.
TEST(Agreement, DisagreementsOnOneSpotAreSettledByAgreementNotByOrder) {
    // ZBar reads a clean UPC-A as another, check-digit-valid EAN-13, and comes first.
    play("two engines agree against one",
         {{0.0, ZB, 1, EAN13, "0705632441947", SCAN_LINE, H},
          {0.0, ZX, 1, UPCA, "036000291452", BARS, H},
          {0.0, OB, 1, UPCA, "036000291452", BARS, P},
          {0.1, ZB, 2, EAN13, "0705632441947", SCAN_LINE, H}});
    // The first text meets no contradiction when it arrives and stays published when frame 2
    // repeats it. The other differs in one character, comes second and is held both times.
    play("a lone contradicted text is held, then settled by a later frame",
         {{0.0, ZX, 1, C128, "Quorvel-128", BARS, P},
          {0.0, ZB, 1, C128, "Quorvel-I28", SCAN_LINE, H},
          {0.1, ZX, 2, C128, "Quorvel-128", BARS, P},
          {0.1, ZB, 2, C128, "Quorvel-I28", SCAN_LINE, H}});
    play("a contradicted text that gains support from another view is published",
         {{0.0, ZX, 1, C128, "Quorvel-I28", BARS, P},
          {0.0, ZB, 1, C128, "Quorvel-128", SCAN_LINE, H},
          {0.1, ZB, 2, C128, "Quorvel-128", SCAN_LINE, H},
          {0.2, ZB, 3, C128, "Quorvel-128", box(820, 500, 260, 2), P}});
    // The phantom spans x 900 to 990, inside the scan line's 820 to 1080. It comes from ZBar in
    // the same frame as its EAN-13, yet it must not pass as a neighbouring symbol.
    play("a phantom UPC-E inside an EAN-13 that two engines read",
         {{0.0, ZX, 1, EAN13, "4901234567894", BARS, H},
          {0.0, ZB, 1, EAN13, "4901234567894", SCAN_LINE, P},
          {0.0, ZB, 1, UPCE, "01234565", box(900, 470, 90, 2), H},
          {0.1, ZB, 2, UPCE, "01234565", box(900, 470, 90, 2), H}});
    play("different texts on different spots do not contradict",
         {{0.0, ZX, 1, C128, "Left-128", BARS, P}, {0.0, ZX, 1, C128, "Right-128", ELSEWHERE, P}});
    // Tilted neighbours whose outlines overlap: one engine read both in one pass.
    play("texts one engine read side by side are two symbols",
         {{0.0, ZX, 1, C128, "Upper-128", BARS, P},
          {0.0, ZX, 1, C128, "Lower-128", box(800, 480, 300, 160), P}});
    // Both texts share the outline BARS exactly. The later frames show it unmoved, so the second
    // engine remains one witness against one.
    play("a second engine's text waits while tied; repeating itself never breaks the tie",
         {{0.0, ZX, 1, QR, "ﾃﾞｻﾞｲﾝQR", BARS, P},
          {0.0, Engine::Libdmtx, 1, QR, "蹬靼翌QR", BARS, H},
          {0.1, Engine::Libdmtx, 2, QR, "蹬靼翌QR", BARS, H},
          {0.2, Engine::Libdmtx, 3, QR, "蹬靼翌QR", BARS, H}});
    // These outlines share x 1000 to 1100, a third of their width, and come from different frames,
    // yet both texts are published.
    play("a tie between texts read at outlines that are apart is two symbols",
         {{0.0, ZX, 1, C128, "Left-128", BARS, P},
          {0.1, ZX, 2, C128, "Right-128", box(1000, 400, 300, 160), P}});
}

TEST(Agreement, ReadsAnEngineIsKnownToMakeUpNeedAnotherEngine) {
    // The same three views would publish a ZXing EAN-13 at the second row. For this engine,
    // movement does not replace a second engine.
    play("OpenCV's barcode detector alone, however often, is never enough",
         {{0.0, OB, 1, UPCA, "522522925925", BARS, H},
          {0.03, OB, 2, UPCA, "522522925925", MOVED, H},
          {0.06, OB, 3, UPCA, "522522925925", MOVED_AGAIN, H}});
    // The vouching read may use the other spelling of the number, with the extra zero in front.
    play("another engine vouches for it",
         {{0.0, OB, 1, UPCA, "036000291452", BARS, H},
          {0.0, ZB, 1, EAN13, "0036000291452", SCAN_LINE, P}});
    // The trailing true marks a partial read. The second line lies 50 pixels lower, so it is a new
    // view, but two partial reads do not make up a full one. The third is 120 pixels high and
    // unmarked, and is published with the same engine behind it.
    play("one or two scan lines of ZBar need another engine or a fuller read",
         {{0.0, ZB, 1, C39, "QUORVEL", SCAN_LINE, H, true},
          {0.1, ZB, 2, C39, "QUORVEL", box(820, 520, 260, 2), H, true},
          {0.2, ZB, 3, C39, "QUORVEL", box(820, 420, 260, 120), P}});
    // A lone ZXing EAN-13 would be held, so the partial ZBar read does count as support for
    // another engine.
    play("or another engine",
         {{0.0, ZB, 1, EAN13, "4901234567894", SCAN_LINE, H, true},
          {0.0, ZX, 1, EAN13, "4901234567894", BARS, P}});
}

// Compares spots by the outlines themselves, since the upright boxes around tilted symbols reach
// into each other where the symbols do not.
TEST(Agreement, SpotsAreOverlapsOfOutlinesNotOfUprightBoxes) {
    // Two symbols side by side, turned 30° together with a small gap: their upright boxes
    // overlap, the symbols do not.
    const auto turned = [](cv::Point2f centre) {
        const cv::RotatedRect r(centre, cv::Size2f(200, 200), 30);
        cv::Point2f p[4];
        r.points(p);
        return Polygon(p, p + 4);
    };
    // The centres are 215 pixels apart along the tilted side, about (186, 107.5). The squares are
    // 200 wide, which leaves a gap of 15 pixels between them.
    const cv::Point2f step(static_cast<float>(215 * std::cos(CV_PI / 6)),
                           static_cast<float>(215 * std::sin(CV_PI / 6)));
    const Polygon left = turned({600, 500}), right = turned(cv::Point2f(600, 500) + step);
    // Guards the premise: each upright box is about 273 pixels wide, more than the 186 between the
    // centres, so the boxes overlap. Without this the next check would prove nothing about tilt.
    ASSERT_GT((cv::boundingRect(left) & cv::boundingRect(right)).area(), 0);
    EXPECT_FALSE(same_spot(left, right));
    EXPECT_TRUE(same_spot(left, turned({610, 505})));
    // A scan line across a symbol lies on it; a symbol far away does not.
    EXPECT_TRUE(same_spot(BARS, SCAN_LINE));
    EXPECT_FALSE(same_spot(BARS, ELSEWHERE));
    // An empty outline lies on no spot, so a read without one is not matched to a symbol by place.
    EXPECT_FALSE(same_spot(BARS, Polygon{}));
    // Two labels printed one above the other, bars parallel, a few modules apart, are two.
    EXPECT_FALSE(same_spot(box(800, 400, 300, 160), box(800, 575, 300, 160)));
}

TEST(Agreement, SymbologyTableNamesEveryEngineSpellingOnce) {
    // The spellings differ in case, in space, hyphen or underscore, and in a "BarcodeFormat."
    // prefix. A name outside the table, or an empty one, gives no symbology instead of the nearest
    // match.
    const std::pair<const char*, std::optional<Symbology>> cases[] = {
        {"I25", Symbology::ITF},        {"ITF", Symbology::ITF},
        {"EAN_13", Symbology::EAN13},   {"EAN-13", Symbology::EAN13},
        {"UPCA", Symbology::UPCA},      {"QR CODE", Symbology::QRCode},
        {"QRCode", Symbology::QRCode},  {"DATA_MATRIX", Symbology::DataMatrix},
        {"Code-128", Symbology::Code128}, {"BarcodeFormat.PDF417", Symbology::PDF417},
        {"DATABAR", std::nullopt},      {"Unknown", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(symbology_of(name), expected) << name;
    // Walks the table itself, so a newly added row is checked too: its display name must lead back
    // to its own symbology.
    for (const SymbologyInfo& s : SYMBOLOGIES) EXPECT_EQ(symbology_of(s.display_name), s.symbology);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// ZXing-C++'s look at OpenCV's quadrilateral is evidence of what its spot holds: a ZBar text
// pieced together from two labels there is contradicted by it and held, though the look itself
// is never published.
TEST(Agreement, SecondLooksAreEvidenceOfTheirSpotButNeverPublished) {
    testing::PipelineHarness h(EngineFlags{true, true, true, true, true});
    const Polygon spot = box(1200, 640, 200, 120);
    // Two frames, so that the ZBar text also gets the chance to be published by repetition.
    for (long long frame : {1, 2}) {
        EngineOutcome look;
        RawResult seen{"1734465261865", "EAN13", std::nullopt, spot, 1, Engine::ZXing};
        // Marks the read as evidence: it can contradict a text at its spot but is not to reach the
        // sink itself.
        seen.evidence_only = true;
        seen.symbology = Symbology::EAN13;
        look.results = {seen};
        // Handed in before ZBar's read of the same frame, so the contradiction is already known
        // when that read is judged.
        h.pipeline.accept_reads({AdapterId::OpenCvBarcode, look}, frame);
        EngineOutcome zbar;
        // The line covers x 1210 to 1340 and y 700 to 703, inside the quadrilateral's 1200 to 1400
        // and 640 to 760, so the two EAN-13 texts compete for one spot.
        zbar.results = {{"1734465539063", "EAN13", std::nullopt, box(1210, 700, 130, 3), 0,
                         Engine::ZBar}};
        zbar.results[0].symbology = Symbology::EAN13;
        zbar.read_count = 1;
        h.pipeline.accept_reads({AdapterId::ZBar, zbar}, frame);
        h.clock.advance(0.1);
    }
    // An empty sink covers both halves of the rule: the look was not published, and neither was
    // the text it contradicts.
    EXPECT_TRUE(h.sink.reads.empty());
}

}  // namespace
}  // namespace quorvel
