/*
 * Checks how two adapters turn OpenCV's detector answers into published reads: their labels, the
 * code type switches, outlines, repeats and failures. Most tests script a FakeDetectors, pass it
 * with a small grey frame to one adapter's read function, and hand the outcome to an
 * AcceptanceHarness, whose sink and registry are then inspected. The harness remembers earlier
 * reads, so a second run on it can meet repeats, while a new harness starts clean. The last test
 * swaps the fakes for the real OpenCV detectors and a rendered EAN-13.
 */
#include <gtest/gtest.h>

#include "decode/opencv_barcode_adapter.h"
#include "decode/opencv_fallback_adapter.h"
#include "fixtures/fake_detectors.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

namespace quorvel {
namespace {

using testing::AcceptanceHarness;
using testing::FakeDetectors;
using LabelData = std::vector<std::pair<std::string, std::string>>;

// The fractions tell the two adapters apart: one must keep 10.7, the other must cut it to 10,
// where rounding would give 11.
const Polygon SQUARE{{10.7f, 20.2f}, {50.9f, 20.2f}, {50.9f, 60.5f}, {10.7f, 60.5f}};

// The pictures are plain grey because the fakes supply the reads. The detector flag is set here
// for every test, so a test without a barcode detector says so through the fake instead.
FrameInput input_with(const CodeTypeSwitches& switches) {
    FrameInput in;
    in.frame = cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(200));
    in.processed = cv::Mat(120, 160, CV_8UC1, cv::Scalar::all(200));
    in.code_types = switches;
    in.barcode_detector_present = true;
    return in;
}

// Runs both halves, reading and acceptance, and returns how many reads were newly published; a
// repeat does not count. The switches are taken from the harness at the call, so set them
// beforehand.
int run_fallback(AcceptanceHarness& h, FakeDetectors& d) {
    const EngineOutcome outcome = read_with_opencv_fallback(input_with(h.code_types), d);
    return h.accept(AdapterId::OpenCvFallback, outcome);
}

TEST(OpenCvFallback, TypeNames) {
    // A missing type gives plain "Unknown", while a number without a name keeps it in the label,
    // negative ones included.
    const std::pair<std::optional<int>, const char*> cases[] = {
        {std::nullopt, "Unknown"}, {0, "None"}, {2, "EAN-13"}, {5, "Unknown(5)"},
        {10, "Code-128"}, {11, "Unknown(11)"}, {14, "DataMatrix"}, {16, "Aztec"}, {-1, "Unknown(-1)"}};
    for (const auto& [type, label] : cases) EXPECT_EQ(_get_opencv_barcode_type_name(type), label);
}

TEST(OpenCvFallback, QrThenBarcodesWithTheSetOfPublishedTexts) {
    AcceptanceHarness h;
    FakeDetectors d;
    d.qr = {"HELLO", SQUARE};
    // Texts and types pair by position. There are seven texts and six types, so "NOTYPE" has no
    // type at all, and the blank text still uses up its 2.
    d.barcodes = {true, {"HELLO", "4006381333931", "", "X14", "X0", "X5", "NOTYPE"},
                  {13, 2, 2, 14, 0, 5}, std::nullopt};
    h.code_types.set_all(false);
    h.code_types.set("QR Code", true);  // "EAN-13" and "Data Matrix" off
    EXPECT_EQ(run_fallback(h, d), 4);
    // The barcode detector's "HELLO" is skipped as already read; "EAN-13" and "DataMatrix" are
    // switched off; "None", "Unknown(5)" and "Unknown" are governed by no switch.
    EXPECT_EQ(h.sink.label_data(), (LabelData{{"QR CODE", "HELLO"}, {"None", "X0"},
                                              {"Unknown(5)", "X5"}, {"Unknown", "NOTYPE"}}));
    // Only the QR read came with corners; the barcode answer has no outlines, so its three
    // published reads add no detection.
    ASSERT_EQ(h.registry.active_detections().size(), 1u);
    EXPECT_EQ(h.registry.active_detections()[0].bbox, SQUARE);  // fractions kept
}

// The barcode detector's read of a text the QR detector read in the same frame is that QR code,
// logged or not: it is never a second row under another label.
TEST(OpenCvFallback, ABarcodeReadOfTheFramesQrTextIsSkippedEvenWhenTheQrIsARepeat) {
    AcceptanceHarness h;
    FakeDetectors d;
    d.qr = {"HELLO", std::nullopt};
    run_fallback(h, d);
    // Empties only the list of published rows. The harness still knows "HELLO", so the QR read in
    // the next run is a repeat and the count of 1 is "OTHER" alone.
    h.sink.reads.clear();
    d.barcodes = {true, {"HELLO", "OTHER"}, {}, std::nullopt};  // empty type list: "Unknown"
    EXPECT_EQ(run_fallback(h, d), 1);
    EXPECT_EQ(h.sink.label_data(), (LabelData{{"Unknown", "OTHER"}}));
}

TEST(OpenCvFallback, SwitchesAndFailureLevels) {
    {
        SCOPED_TRACE("QR Code off: QR detector not run, barcode detector still runs");
        AcceptanceHarness h;
        FakeDetectors d;
        h.code_types.set("QR Code", false);
        d.barcodes = {true, {"ABC"}, {10}, std::vector<Polygon>{SQUARE}};
        run_fallback(h, d);
        EXPECT_EQ(d.qr_calls, 0);
        EXPECT_EQ(h.sink.label_data(), (LabelData{{"Code-128", "ABC"}}));
    }
    {
        SCOPED_TRACE("a failing QR read skips the barcode detector for that frame only");
        AcceptanceHarness h;
        FakeDetectors d;
        d.qr_throws = true;
        d.barcodes = {true, {"ABC"}, {10}, std::nullopt};
        // Calls the read half directly, since a throw leaves no outcome to accept.
        EXPECT_THROW(read_with_opencv_fallback(input_with(h.code_types), d), std::runtime_error);
        EXPECT_EQ(d.barcode_calls, 0);
        // The same harness and fake carry on, which shows that the failure left nothing behind to
        // block the next frame.
        d.qr_throws = false;
        run_fallback(h, d);
        EXPECT_EQ(h.sink.label_data(), (LabelData{{"Code-128", "ABC"}}));
    }
    {
        SCOPED_TRACE("a failing barcode detector keeps the QR read");
        AcceptanceHarness h;
        FakeDetectors d;
        d.qr = {"Q", std::nullopt};
        // Unlike a QR failure, this one does not escape the adapter: run_fallback returns normally
        // and the QR read is still accepted.
        d.barcodes_throw = true;
        run_fallback(h, d);
        EXPECT_EQ(h.sink.label_data(), (LabelData{{"QR CODE", "Q"}}));
    }
    {
        SCOPED_TRACE("no barcode detector: only the QR read");
        AcceptanceHarness h;
        FakeDetectors d;
        d.barcode_detector = false;
        d.qr = {"Q", std::nullopt};
        run_fallback(h, d);
        EXPECT_EQ(d.barcode_calls, 0);
        EXPECT_EQ(h.sink.label_data(), (LabelData{{"QR CODE", "Q"}}));
    }
}

int run_barcode_adapter(AcceptanceHarness& h, FakeDetectors& d) {
    const EngineOutcome outcome = read_with_opencv_barcode(input_with(h.code_types), d);
    return h.accept(AdapterId::OpenCvBarcode, outcome);
}

TEST(OpenCvBarcodeAdapter, LabelsSwitchesOutlinesAndNoItfGate) {
    AcceptanceHarness h;
    FakeDetectors d;
    h.code_types.set("EAN-8", false);
    // Position ties the lists together here too. The three squares belong to the first text, the
    // blank one and the switched-off EAN-8, so one published read has an outline. If blanks were
    // dropped before pairing, later texts would take the wrong type and square.
    d.barcodes = {true,
                  {"4006381333931", "", "96385074", "0123456789012", "X", "Y"},
                  {2, 2, 1, 3, 5},
                  std::vector<Polygon>{SQUARE, SQUARE, SQUARE}};
    EXPECT_EQ(run_barcode_adapter(h, d), 4);
    EXPECT_EQ(h.sink.label_data(), (LabelData{{"EAN-13", "4006381333931"},
                                              {"UPC-A", "0123456789012"},
                                              {"UPC_EAN_EXTENSION", "X"},
                                              {"Unknown", "Y"}}));
    // Corners truncated to whole pixels, only for the reads that had a corner set.
    ASSERT_EQ(h.registry.active_detections().size(), 1u);
    EXPECT_EQ(h.registry.active_detections()[0].bbox,
              (Polygon{{10, 20}, {50, 20}, {50, 60}, {10, 60}}));
}

TEST(OpenCvBarcodeAdapter, FailureFlagOrNoDetectorPublishesNothing) {
    AcceptanceHarness h;
    FakeDetectors d;
    // The answer carries a usable text, so the zero comes from the false flag and not from an
    // empty list.
    d.barcodes = {false, {"4006381333931"}, {2}, std::nullopt};
    EXPECT_EQ(run_barcode_adapter(h, d), 0);
    d.barcodes.ok = true;
    d.barcode_detector = false;
    EXPECT_EQ(run_barcode_adapter(h, d), 0);
    EXPECT_TRUE(h.sink.reads.empty());
}

TEST(OpenCvRealDetectors, ReadEan13AndRunTheFallbackOnARealFrame) {
    auto detectors = create_opencv_detectors();
    ASSERT_TRUE(detectors->has_barcode_detector());
    AcceptanceHarness h;
    FrameInput in = input_with(h.code_types);
    // Twelve digits go in and the reads below have thirteen: the last 1 is the EAN-13 check digit.
    in.frame = testing::frame_with(testing::Symbology::EAN13, "400638133393", 4);
    // With no processed picture, both adapters have to find the code from the frame itself.
    in.processed = cv::Mat();

    const EngineOutcome barcode = read_with_opencv_barcode(in, *detectors);
    h.accept(AdapterId::OpenCvBarcode, barcode);
    EXPECT_EQ(h.sink.label_data(), (LabelData{{"EAN-13", "4006381333931"}}));

    // The fallback on the same frame: the detectors run without error and the EAN-13 comes back
    // under the integer type's label.
    AcceptanceHarness h2;
    // Accepted into a second harness, so that the read already published in the first cannot make
    // this one a repeat.
    const EngineOutcome fallback = read_with_opencv_fallback(in, *detectors);
    EXPECT_FALSE(fallback.failed);
    h2.accept(AdapterId::OpenCvFallback, fallback);
    EXPECT_EQ(h2.sink.label_data(), (LabelData{{"EAN-13", "4006381333931"}}));

    // Images of 50 pixels or less on a side are never handed to the barcode detector.
    const cv::Mat tiny(50, 400, CV_8UC1, cv::Scalar::all(255));
    // The height sits exactly on the limit and the width far above it: one short side is enough.
    EXPECT_FALSE(detectors->detect_barcodes(tiny).ok);
}

}  // namespace
}  // namespace quorvel
