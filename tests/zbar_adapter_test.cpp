/*
 * Draws barcodes on synthetic frames, has ZBar read them through read_with_zbar, and hands the
 * outcome to an AcceptanceHarness, whose sink, registry and ITF record show what acceptance made
 * of it. An outcome holds one result for each symbol and image that read it, so the same text may
 * come several times before acceptance turns it into a single publication. Where the wording,
 * switches or bytes matter more than the picture, zbar_result builds the results by hand and the
 * decoder is left out. Tests take a new harness for each case, because sightings and publications
 * pile up in it from one accept call to the next.
 */
#include "decode/zbar_adapter.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <set>
#include <string>
#include <vector>

#include "decode/quiet_zone.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

#if QUORVEL_HAVE_ZBAR

namespace quorvel {
namespace {

using testing::AcceptanceHarness;
using testing::Symbology;

// Only the ZBar flag is set here; the others keep the defaults of EngineFlags.
EngineFlags zbar_only() {
    EngineFlags f;
    f.ZBAR_AVAILABLE = true;
    return f;
}

// Frame number and code switches come from the harness, so a test must change them there before it
// calls this. The image is handed over as a cv::Mat, which shares its pixels by reference count: a
// temporary frame may be passed, but drawing on a shared frame before the read would change what
// is read.
FrameInput input_for(const cv::Mat& frame, const AcceptanceHarness& h) {
    FrameInput in;
    in.frame = frame;
    in.frame_count = h.frame_count;
    in.code_types = h.code_types;
    in.flags = zbar_only();
    return in;
}

// A result as ZBar's engine half gives it, typed as its adapter types it.
RawResult zbar_result(std::string data, std::string type_name, std::optional<Polygon> outline,
                      int pass) {
    RawResult r{std::move(data), std::move(type_name), {}, std::move(outline), pass, Engine::ZBar};
    // Looked up from r.type_name, since the parameter type_name has been moved from by now.
    r.symbology = symbology_of(r.type_name);
    return r;
}

// A set folds repeated pass numbers together, so it tells which images read something, not how
// often.
std::set<int> passes_of(const EngineOutcome& outcome) {
    std::set<int> passes;
    for (const RawResult& r : outcome.results) passes.insert(r.pass);
    return passes;
}

// One row of the table below. The two texts differ where the symbology adds a check digit:
// 490123456789 is encoded with its check digit 4 and read back as 4901234567894.
struct SymbolCase {
    Symbology symbology;
    std::string encoded;  // what libzint is given
    std::string data;     // what ZBar reads back
    std::string label;
    int frames;  // ITF, confirmed by sightings, must still publish once over frames
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SymbolCase; without it a failing row would be printed as raw bytes.
void PrintTo(const SymbolCase& c, std::ostream* os) { *os << c.label << " " << c.encoded; }

class ZBarSymbology : public ::testing::TestWithParam<SymbolCase> {};

// Follows one symbol the whole way: drawn, read once, accepted for c.frames frames, then compared
// with the published read, its outline and the registry.
TEST_P(ZBarSymbology, IsPublishedOnceWithItsLabelDataAndOutline) {
    const SymbolCase& c = GetParam();
    cv::Mat frame = testing::make_frame();
    const cv::Point2f centre{700, 400};
    const Polygon placed =
        testing::place_symbol(frame, testing::render_symbol(c.symbology, c.encoded), centre);

    AcceptanceHarness h;
    // The engine half depends on the frame alone, so one read stands for every frame.
    const EngineOutcome outcome = read_with_zbar(input_for(frame, h));
    ASSERT_FALSE(outcome.failed) << outcome.failure;
    // Clock and frame count move on together after each accept, so that every round stands for a
    // later frame. For ITF the three rounds bring the three sightings it needs, and the
    // publication comes in the last.
    for (int i = 0; i < c.frames; ++i, h.clock.advance(0.1), ++h.frame_count) {
        h.accept(AdapterId::ZBar, outcome);
    }

    // Has to be an ASSERT, as the next line indexes the first read.
    ASSERT_EQ(h.sink.reads.size(), 1u);
    const PublishedRead& read = h.sink.reads[0];
    EXPECT_EQ(read.label, c.label);
    EXPECT_EQ(read.data, c.data);
    ASSERT_TRUE(read.polygon.has_value());
    const Polygon& outline = *read.polygon;
    ASSERT_EQ(outline.size(), 4u);
    // The upright rectangle, corners in order, lying on the symbol.
    EXPECT_EQ(outline[0].y, outline[1].y);
    EXPECT_EQ(outline[1].x, outline[2].x);
    EXPECT_EQ(outline[2].y, outline[3].y);
    EXPECT_EQ(outline[3].x, outline[0].x);
    // The width must be above zero, while the check below lets the height be zero.
    EXPECT_LT(outline[0].x, outline[1].x);
    EXPECT_LE(outline[1].y, outline[2].y);
    for (const cv::Point2f& corner : outline) EXPECT_TRUE(testing::near_polygon(placed, corner, 2));
    // A loose lower bound on the width: a symbol placed 400 pixels wide needs an outline of at
    // least 0.5 * 400 - 80 = 120. Up to 160 pixels the bound is zero or less, and only the check
    // for a positive width still counts.
    EXPECT_GE(outline[1].x - outline[0].x, 0.5 * (placed[1].x - placed[0].x) - 80);
    ASSERT_EQ(h.registry.active_detections().size(), 1u);
    EXPECT_EQ(h.registry.active_detections()[0].text, c.data);
}

// In the UPC-E row, 0123456 ends in 6 and so expands to 01234500006; the check digit 5 gives the
// UPC-A number 012345000065, and one more 0 in front makes the 13 digits of the EAN-13 expected
// here.
INSTANTIATE_TEST_SUITE_P(
    Table, ZBarSymbology,
    ::testing::Values(SymbolCase{Symbology::EAN13, "490123456789", "4901234567894", "EAN-13", 1},
                      SymbolCase{Symbology::EAN8, "9638507", "96385074", "EAN-8", 1},
                      // ZBar's default set leaves UPC-A and UPC-E off: both arrive as EAN-13.
                      SymbolCase{Symbology::UPCE, "0123456", "0012345000065", "EAN-13", 1},
                      SymbolCase{Symbology::Code39, "QUORVEL-39", "QUORVEL-39", "Code-39", 1},
                      SymbolCase{Symbology::Code93, "QUORVEL93", "QUORVEL93", "Code-93", 1},
                      SymbolCase{Symbology::Code128, "Quorvel 128", "Quorvel 128", "Code-128", 1},
                      SymbolCase{Symbology::Codabar, "A40156B", "A40156B", "Codabar", 1},
                      SymbolCase{Symbology::QRCode, "https://example.org/q?a=1",
                                 "https://example.org/q?a=1", "QR Code", 1},
                      SymbolCase{Symbology::ITF, "12345670", "12345670", "ITF", 3}));

TEST(ZBarAdapter, QrCodeReadByAllFourImagesCountsFourAndPublishesOnce) {
    const cv::Mat frame = testing::frame_with(Symbology::QRCode, "QUORVEL-QR");
    AcceptanceHarness h;
    const EngineOutcome outcome = read_with_zbar(input_for(frame, h));

    ASSERT_EQ(outcome.read_count, 4);
    // Together with the count of 4 this shows that the images gave one read each, rather than one
    // image giving several.
    EXPECT_EQ(passes_of(outcome), (std::set<int>{0, 1, 2, 3}));
    for (const RawResult& r : outcome.results) {
        EXPECT_EQ(r.type_name, "QRCODE");
        EXPECT_EQ(r.data, "QUORVEL-QR");
    }
    h.accept(AdapterId::ZBar, outcome);
    // Comparing the whole list checks the label and the data, and also that the four equal reads
    // led to no second entry.
    EXPECT_EQ(h.sink.label_data(),
              (std::vector<std::pair<std::string, std::string>>{{"QR Code", "QUORVEL-QR"}}));
}

// Reads the same frame in both modes and compares the lists index by index, so a result that
// arrives in another order fails as much as a missing one. Two symbols of different kinds give the
// order something to show.
TEST(ZBarAdapter, TwoThreadsGiveTheSameListAsOneAfterTheOther) {
    AcceptanceHarness h;
    cv::Mat frame = testing::make_frame();
    testing::place_symbol(frame, testing::render_symbol(Symbology::QRCode, "LEFT"), {500, 540});
    testing::place_symbol(frame, testing::render_symbol(Symbology::Code128, "RIGHT-128"), {1400, 540});
    const EngineOutcome in_order = read_with_zbar(input_for(frame, h));
    set_zbar_passes_side_by_side(true);
    const EngineOutcome side_by_side = read_with_zbar(input_for(frame, h));
    // The switch outlives this test, so it is put back before the first ASSERT: a failed ASSERT
    // returns at once and would leave later tests in the other mode.
    set_zbar_passes_side_by_side(false);

    // Two empty lists would be equal too, and the comparison would then prove nothing.
    ASSERT_GT(in_order.read_count, 0);
    EXPECT_EQ(side_by_side.read_count, in_order.read_count);
    ASSERT_EQ(side_by_side.results.size(), in_order.results.size());
    for (std::size_t i = 0; i < in_order.results.size(); ++i) {
        EXPECT_EQ(side_by_side.results[i].data, in_order.results[i].data);
        EXPECT_EQ(side_by_side.results[i].type_name, in_order.results[i].type_name);
        EXPECT_EQ(side_by_side.results[i].pass, in_order.results[i].pass);
        EXPECT_EQ(side_by_side.results[i].polygon, in_order.results[i].polygon);
    }
}

// The ITF symbol is read by all four images, so one frame brings four sightings.
class ZBarItf : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The local harness only supplies the input's
    // frame number and switches; the outcome lives on the heap until TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        AcceptanceHarness h;
        outcome_ = new EngineOutcome(
            read_with_zbar(input_for(testing::frame_with(Symbology::ITF, "12345670"), h)));
    }
    static void TearDownTestSuite() { delete outcome_; }
    static const EngineOutcome* outcome_;
};
// Null until SetUpTestSuite has run. The pointer is to const, so a test can accept the shared
// outcome repeatedly but not alter it.
const EngineOutcome* ZBarItf::outcome_ = nullptr;

// ZBar's four images of one frame are one sighting; three frames confirm.
TEST_F(ZBarItf, FourImagesOfOneFrameAreOneSightingAndTheThirdFrameConfirms) {
    // The premise of the test: with fewer than four reads, a count of one sighting would say less
    // about how images are merged.
    ASSERT_EQ(outcome_->read_count, 4);
    for (const RawResult& r : outcome_->results) EXPECT_EQ(r.type_name, "I25");

    // A new harness for each setting keeps the sightings of the first run out of the second.
    for (bool itf_on : {true, false}) {
        SCOPED_TRACE(itf_on ? "ITF on" : "ITF off");
        AcceptanceHarness h;
        h.code_types.set("ITF", itf_on);
        using Reads = std::vector<std::pair<std::string, std::string>>;
        for (int frame = 1; frame <= 3; ++frame) {
            h.frame_count = frame;
            h.accept(AdapterId::ZBar, *outcome_);
            if (frame == 1) {
                // Sightings count whatever the switch says; only publication depends on it.
                const auto& pending = h.itf.itf_pending();
                // Checked first because at() throws when the key is absent.
                ASSERT_EQ(pending.count("12345670"), 1u);
                EXPECT_EQ(pending.at("12345670").count, 1);
            }
            // With ITF on, the published list is empty after frames 1 and 2 and holds one entry
            // after frame 3; with ITF off it stays empty throughout.
            EXPECT_EQ(h.sink.label_data(),
                      (itf_on && frame == 3 ? Reads{{"ITF", "12345670"}} : Reads{}));
        }
    }
}

// ZBar checks no quiet zone, so a short ITF may be part of a longer symbol: its engine half looks
// for the margin a genuine symbol has, in the frame, and marks the reads that show it.
TEST(ZBarAdapter, ShortItfReadsAreMarkedWhenTheirEndsShowAQuietZone) {
    constexpr int MODULE = 3;
    const cv::Mat alone = testing::render_symbol(testing::Symbology::ITF, "0829220875", MODULE);
    const int quiet = 10 * MODULE;
    // Spans the bars from the first pixel after the left margin to the last before the right one,
    // hence the - 1. It fits only pictures that have the full margin on both sides.
    const auto bars_of = [&](const cv::Mat& image) {
        const float left = static_cast<float>(quiet), right = static_cast<float>(image.cols - quiet - 1);
        return Polygon{{left, 40}, {right, 40}, {right, 60}, {left, 60}};
    };
    // Pixels per module, worked out from the picture. With wide elements of 2.5 modules a digit
    // takes 3 + 2 * 2.5 = 8, the start 4 and the stop 2.5 + 2 = 4.5, so ten digits take 88.5
    // modules.
    const double module_px = (alone.cols - 2.0 * quiet) / (8.0 * 10 + 8.5);
    EXPECT_TRUE(has_quiet_zone(alone, bars_of(alone), module_px, 8));
    // A point is no extent of bars, whatever the picture around it.
    EXPECT_FALSE(has_quiet_zone(alone, Polygon{{100, 50}}, 0.05, 4));

    // A clone, because a plain cv::Mat copy shares pixels and the bar would then also be drawn
    // into the picture used further down.
    cv::Mat crowded = alone.clone();  // a bar of another symbol four modules before the start
    // The margin is 30 pixels wide and the bar covers columns 18 to 23, which leaves 6 white
    // pixels, or two modules, before the symbol starts at 30.
    cv::rectangle(crowded, cv::Rect(quiet - 4 * MODULE, 0, 2 * MODULE, crowded.rows), cv::Scalar(0),
                  cv::FILLED);
    EXPECT_FALSE(has_quiet_zone(crowded, bars_of(crowded), module_px, 8));
    // Cutting 15 columns leaves 15 pixels, or five modules, on the left; the right margin stays
    // whole. The clone gives the cut picture its own buffer, without the columns that were cut
    // away.
    const cv::Mat cut = alone.colRange(quiet / 2, alone.cols).clone();  // margin runs off the picture
    const Polygon cut_bars = {{static_cast<float>(quiet - quiet / 2), 40},
                              {static_cast<float>(cut.cols - quiet - 1), 40},
                              {static_cast<float>(cut.cols - quiet - 1), 60},
                              {static_cast<float>(quiet - quiet / 2), 60}};
    EXPECT_FALSE(has_quiet_zone(cut, cut_bars, module_px, 8));

    // Through the engine half, on a frame.
    AcceptanceHarness h;
    cv::Mat frame = testing::make_frame();
    testing::place_symbol(frame, alone, {700, 400});
    const EngineOutcome outcome = read_with_zbar(input_for(frame, h));
    // Without a read, the loop below would check nothing.
    ASSERT_FALSE(outcome.results.empty());
    for (const RawResult& r : outcome.results) EXPECT_TRUE(r.quiet_zone) << r.data;
}

// Each text breaks the form in its own way: an odd number of digits, a letter, an even but too
// short number, and nothing at all.
TEST(ZBarAdapter, MalformedItfTextIsDroppedBeforeConfirmation) {
    for (const std::string text : {"1234567", "12345A78", "1234", ""}) {
        SCOPED_TRACE(text);
        EngineOutcome outcome;
        for (int pass = 0; pass < 4; ++pass) outcome.results.push_back(zbar_result(text, "I25", {}, pass));
        outcome.read_count = 4;
        AcceptanceHarness h;
        h.accept(AdapterId::ZBar, outcome);
        // The empty sink alone would not show the drop, since a well-formed ITF is not published
        // on its first frame either; no pending entry means that no sighting was counted.
        EXPECT_TRUE(h.itf.itf_pending().empty());
        EXPECT_TRUE(h.sink.reads.empty());
    }
}

// A UPC-A symbol comes out of ZBar as a 13-digit EAN-13 starting with 0.
TEST(ZBarAdapter, LeadingZeroEan13FollowsTheEanAndUpcSwitches) {
    AcceptanceHarness reader;
    const EngineOutcome upca =
        read_with_zbar(input_for(testing::frame_with(Symbology::UPCA, "03600029145"), reader));
    ASSERT_FALSE(upca.results.empty());
    ASSERT_EQ(upca.results[0].type_name, "EAN13");
    // 03600029145 gets the check digit 2, and ZBar's leading 0 makes it 13 digits.
    ASSERT_EQ(upca.results[0].data, "0036000291452");

    struct Case {
        bool ean13, upca, upce;
        std::string label;  // empty: dropped
    };
    // The label is the first one switched on in the order EAN-13, UPC-A, UPC-E; with all three off
    // the read is dropped.
    const Case cases[] = {
        {true, true, true, "EAN-13"},  {true, false, false, "EAN-13"}, {false, true, true, "UPC-A"},
        {false, true, false, "UPC-A"}, {false, false, true, "UPC-E"},  {false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ean13 << c.upca << c.upce);
        AcceptanceHarness h;
        h.code_types.set("EAN-13", c.ean13);
        h.code_types.set("UPC-A", c.upca);
        h.code_types.set("UPC-E", c.upce);
        h.accept(AdapterId::ZBar, upca);
        if (c.label.empty()) {
            EXPECT_TRUE(h.sink.reads.empty());
        } else {
            ASSERT_EQ(h.sink.reads.size(), 1u);
            EXPECT_EQ(h.sink.reads[0].label, c.label);
            // The switches change the label only: the data keeps its 13 digits even when published
            // as UPC-A or UPC-E.
            EXPECT_EQ(h.sink.reads[0].data, "0036000291452");
            // The registry is asked with the published label, not with the type name ZBar gave.
            EXPECT_TRUE(h.registry.last_registration("0036000291452", c.label).has_value());
        }
    }
}

// Acceptance of results as ZBar could report them: labels, switches, bytes.
TEST(ZBarAdapter, AcceptanceTable) {
    struct Case {
        std::string name;
        std::string type_name;
        std::string bytes;
        std::vector<std::string> switched_off;  // "*": all thirteen
        std::string label;                      // empty: dropped
        std::string data;
    };
    // The 12-digit row starts with 0 but lacks the 13 digits the UPC rule asks for, so switching
    // EAN-13 off drops it. In the last row the explicit length 5 keeps the bytes after the NUL in
    // the string; the stray 0xff and the unfinished 0xc3 at the end go, leaving A, NUL, B.
    const Case cases[] = {
        {"EAN-13 not starting with 0 ignores UPC-A", "EAN13", "4901234567894", {"EAN-13"}, "", ""},
        {"12-digit EAN13 with 0 is not the UPC rule", "EAN13", "012345678905", {"EAN-13"}, "", ""},
        {"UPC-E switched off", "UPCE", "01234565", {"UPC-E"}, "", ""},
        {"Code-128 switched off", "CODE128", "abc", {"Code-128"}, "", ""},
        {"other switches do not matter", "CODE128", "abc", {"QR Code", "ITF"}, "Code-128", "abc"},
        {"a name outside the table is its own label",
         "DATABAR",
         "0101234",
         {"*"},
         "DATABAR",
         "0101234"},
        {"invalid UTF-8 is dropped, NUL kept",
         "QRCODE",
         std::string("A\xff\0B\xc3", 5),
         {},
         "QR Code",
         std::string("A\0B", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcceptanceHarness h;
        for (const std::string& off : c.switched_off) {
            if (off == "*")
                h.code_types.set_all(false);
            else
                h.code_types.set(off, false);
        }
        EngineOutcome outcome;
        // The outline is a small fixed rectangle, as these cases compare only label and data.
        outcome.results.push_back(
            zbar_result(c.bytes, c.type_name, Polygon{{1, 2}, {3, 2}, {3, 4}, {1, 4}}, 0));
        outcome.read_count = 1;
        h.accept(AdapterId::ZBar, outcome);
        if (c.label.empty()) {
            EXPECT_TRUE(h.sink.reads.empty());
        } else {
            ASSERT_EQ(h.sink.reads.size(), 1u);
            EXPECT_EQ(h.sink.reads[0].label, c.label);
            EXPECT_EQ(h.sink.reads[0].data, c.data);
        }
    }
}

TEST(ZBarAdapter, ProbeFindsTheLibraryAndItsPdf417Entry) {
    // Starts as false, so the second check passes only if the probe itself sets it.
    bool supports_pdf417 = false;
    EXPECT_TRUE(probe_zbar(supports_pdf417));
    EXPECT_TRUE(supports_pdf417);
}

}  // namespace
}  // namespace quorvel

#endif  // QUORVEL_HAVE_ZBAR
