/*
 * Checks the ZXing-C++ path from the order of its reads to the rows that come out. The cascade
 * tests swap the engine for a recorder, which pins down the calls made, the read at which the
 * cascade stops and the way crop outlines return to frame coordinates. The adapter tests mostly
 * draw symbols into a frame, read them with the real engine and hand the outcome to an
 * AcceptanceHarness, whose sink and registry show what was logged and outlined. The last test runs
 * the engine in a child process.
 */
#include "decode/zxing_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <opencv2/core.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode/zxing_cascade.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

namespace quorvel {
namespace {

using testing::AcceptanceHarness;
using testing::Symbology;
using LabelData = std::vector<std::pair<std::string, std::string>>;

// The default count of 1 brings no crop reads by the schedule tabled below, where they appear only
// at multiples of 3 or 5; a test that needs them passes its own count.
FrameInput input_for(cv::Mat frame, long long frame_count = 1,
                     const CodeTypeSwitches& switches = CodeTypeSwitches{}) {
    FrameInput in;
    in.frame = std::move(frame);
    in.frame_count = frame_count;
    in.code_types = switches;
    return in;
}

// Starts from all off because default switches have the formats on. The names are switch names
// such as "QR Code", not result names such as "QRCode".
CodeTypeSwitches only(std::initializer_list<std::string_view> names) {
    CodeTypeSwitches s;
    s.set_all(false);
    for (std::string_view n : names) s.set(n, true);
    return s;
}

// The new rows of ZXing-C++'s results, judged by its adapter's rules alone.
int accept_outcome(AcceptanceHarness& h, const EngineOutcome& outcome) {
    return h.accept(AdapterId::ZXing, outcome);
}

// Each corner of `outline` lies on the symbol placed at `placed` (its quiet zone included).
void expect_on_symbol(const Polygon& outline, const Polygon& placed) {
    // Without this an empty outline would pass, since the loop has no corner to check. ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_FALSE(outline.empty());
    for (const cv::Point2f& p : outline)
        EXPECT_TRUE(testing::near_polygon(placed, p, 3.f)) << p << " is off the symbol";
}

TEST(ZxingAdapter, ReadsEverySymbologyUnderItsEnumeratorName) {
    struct Case {
        Symbology symbology;
        std::string encoded;
        std::string label;
        std::string data;
    };
    // The data differs from the encoded text where a symbology adds or drops characters. EAN8
    // gains a check digit: 9638507 weighs 27+6+9+8+15+0+21 = 86, so 4 brings it to 90. UPCE gains
    // its 5 likewise, and Codabar loses its start and stop letters A and B.
    const Case cases[] = {
        {Symbology::QRCode, "Quorvel QR", "QRCode", "Quorvel QR"},
        {Symbology::DataMatrix, "Quorvel DM", "DataMatrix", "Quorvel DM"},
        {Symbology::Aztec, "Quorvel Aztec", "Aztec", "Quorvel Aztec"},
        {Symbology::PDF417, "Quorvel PDF417", "PDF417", "Quorvel PDF417"},
        {Symbology::EAN13, "4006381333931", "EAN13", "4006381333931"},
        {Symbology::EAN8, "9638507", "EAN8", "96385074"},
        {Symbology::UPCA, "036000291452", "UPCA", "036000291452"},
        {Symbology::UPCE, "0123456", "UPCE", "01234565"},
        {Symbology::Code39, "QUORVEL-39", "Code39", "QUORVEL-39"},
        {Symbology::Code93, "QUORVEL93", "Code93", "QUORVEL93"},
        {Symbology::Code128, "Quorvel-128", "Code128", "Quorvel-128"},
        {Symbology::Codabar, "A40156B", "Codabar", "40156"},
        {Symbology::ITF, "12345670", "ITF", "12345670"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AcceptanceHarness h;
        cv::Mat frame = testing::make_frame();
        const Polygon placed = testing::place_symbol(
            frame, testing::render_symbol(c.symbology, c.encoded), {960, 540});
        const EngineOutcome outcome = read_with_zxing(input_for(frame));
        EXPECT_EQ(outcome.read_count, 1);
        // ITF is published on its third sighting; the others once, then as repeats.
        for (int sighting = 0; sighting < 3; ++sighting) {
            EXPECT_EQ(accept_outcome(h, outcome), c.symbology == Symbology::ITF ? sighting == 2 : sighting == 0);
            // Clock and frame number both move on, so the outcome, read only once by the engine,
            // is offered as three separate frames.
            h.clock.advance(0.1);
            ++h.frame_count;
        }
        EXPECT_EQ(h.sink.label_data(), (LabelData{{c.label, c.data}}));
        ASSERT_EQ(h.registry.active_detections().size(), 1u);
        expect_on_symbol(h.registry.active_detections()[0].bbox, placed);
    }
}

// One engine call as the cascade asked for it, written "read:formats:options:image".
std::string describe(const cv::Mat& image, const ZxingRead& read) {
    std::ostringstream out;
    out << read.read << ':';
    for (std::size_t i = 0; i < read.formats.size(); ++i) out << (i ? "," : "") << read.formats[i];
    out << ':' << (read.try_rotate ? "rotate" : "upright")
        << (read.try_downscale ? "+downscale" : "");
    // The engine's default adds no suffix, so a plain "rotate" means that neither downscaling nor
    // a special binariser was asked for, as in "2:PDF417:rotate:1920x1080x3".
    switch (read.binariser) {
        case ZxingBinariser::EngineDefault:
            break;
        case ZxingBinariser::LocalAverage:
            out << "+local";
            break;
        case ZxingBinariser::GlobalHistogram:
            out << "+global";
            break;
    }
    out << ':' << image.cols << 'x' << image.rows << 'x' << image.channels();
    return out.str();
}

// Stands in for the engine: records every call and answers, by read number, with those of
// `answers` whose format the call asked for.
struct RecordingEngine {
    std::vector<std::string> calls;
    std::map<int, std::vector<RawResult>> answers;

    // The returned function holds a pointer to this object, so the recorder must outlive it and
    // stay in place while the cascade runs.
    ZxingEngine engine() {
        return [this](const cv::Mat& image, const ZxingRead& read) {
            calls.push_back(describe(image, read));
            std::vector<RawResult> out;
            // A read number without an answer gets an empty list from operator[] and so finds
            // nothing. The format filter keeps the two calls of read 1 apart: an EAN13 answer is
            // not given to the matrix call.
            for (const RawResult& r : answers[read.read])
                if (std::find(read.formats.begin(), read.formats.end(), r.type_name) !=
                    read.formats.end())
                    out.push_back(r);
            return out;
        };
    }
};

TEST(ZxingCascade, WhichReadsRunWhenNothingIsFound) {
    // Both crops end up the same size: 60 % of the frame is 1152x648, doubled 2304x1296, and 30 %
    // is 576x324, which four times enlarged is 2304x1296 again.
    const std::string FRAME = "1920x1080x3", CROP = "2304x1296x1";
    const CodeTypeSwitches pdf417 = only({"PDF417"}), qr = only({"QR Code"});
    const CodeTypeSwitches linear = only({"EAN-13", "Code-128", "ITF"});
    struct Case {
        const char* name;
        CodeTypeSwitches switches;
        long long frame_count;
        std::vector<std::string> calls;
        bool quick_look = false;
    };
    // As nothing is found, each list is the full schedule of its frame. Reads 1 to 3 take the
    // whole frame. Reads 4 and 5 join at counts 3, 15 and 30, read 6 at 10, 15 and 30, and only
    // for formats that use crops: linear ones and Aztec use none, QRCode uses 4 and 5 but not 6.
    // Read 1 downscales for matrix formats but not for linear ones, so it becomes two calls when
    // both kinds are on.
    const std::vector<Case> cases = {
        {"PDF417, frame 7",
         pdf417,
         7,
         {"1:PDF417:rotate+downscale:" + FRAME, "2:PDF417:rotate:" + FRAME,
          "3:PDF417:rotate+local:" + FRAME}},
        {"PDF417, frame 10",
         pdf417,
         10,
         {"1:PDF417:rotate+downscale:" + FRAME, "2:PDF417:rotate:" + FRAME,
          "3:PDF417:rotate+local:" + FRAME, "6:PDF417:rotate+local:" + CROP}},
        {"PDF417, frame 15",
         pdf417,
         15,
         {"1:PDF417:rotate+downscale:" + FRAME, "2:PDF417:rotate:" + FRAME,
          "3:PDF417:rotate+local:" + FRAME, "4:PDF417:rotate+local:" + CROP,
          "5:PDF417:rotate+global:" + CROP, "6:PDF417:rotate+local:" + CROP}},
        {"QR Code, frame 3",
         qr,
         3,
         {"1:QRCode:rotate+downscale:" + FRAME, "2:QRCode:rotate:" + FRAME,
          "3:QRCode:rotate+local:" + FRAME, "4:QRCode:rotate+local:" + CROP,
          "5:QRCode:rotate+global:" + CROP}},
        {"QR Code, frame 10",
         qr,
         10,
         {"1:QRCode:rotate+downscale:" + FRAME, "2:QRCode:rotate:" + FRAME,
          "3:QRCode:rotate+local:" + FRAME}},
        {"QR Code, frame 15",
         qr,
         15,
         {"1:QRCode:rotate+downscale:" + FRAME, "2:QRCode:rotate:" + FRAME,
          "3:QRCode:rotate+local:" + FRAME, "4:QRCode:rotate+local:" + CROP,
          "5:QRCode:rotate+global:" + CROP}},
        {"linear only, frame 15",
         linear,
         15,
         {"1:EAN13,Code128,ITF:rotate:" + FRAME, "2:EAN13,Code128,ITF:rotate:" + FRAME,
          "3:EAN13,Code128,ITF:rotate+local:" + FRAME}},
        {"all, frame 30",
         CodeTypeSwitches{},
         30,
         {"1:QRCode,DataMatrix,Aztec,PDF417:rotate+downscale:" + FRAME,
          "1:EAN13,EAN8,UPCA,UPCE,Code39,Code93,Code128,Codabar,ITF:rotate:" + FRAME,
          "2:QRCode,DataMatrix,Aztec,PDF417,EAN13,EAN8,UPCA,UPCE,Code39,Code93,Code128,Codabar,ITF:"
          "rotate:" +
              FRAME,
          "3:QRCode,DataMatrix,Aztec,PDF417,EAN13,EAN8,UPCA,UPCE,Code39,Code93,Code128,Codabar,ITF:"
          "rotate+local:" +
              FRAME,
          "4:QRCode,DataMatrix,PDF417:rotate+local:" + CROP,
          "5:QRCode,DataMatrix,PDF417:rotate+global:" + CROP,
          "6:DataMatrix,PDF417:rotate+local:" + CROP}},
        {"all off", only({}), 15, {}},
        {"a quick look: the first whole-frame read alone, even on a crop frame",
         CodeTypeSwitches{},
         15,
         {"1:QRCode,DataMatrix,Aztec,PDF417:rotate+downscale:" + FRAME,
          "1:EAN13,EAN8,UPCA,UPCE,Code39,Code93,Code128,Codabar,ITF:rotate:" + FRAME},
         true},
    };
    const cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar::all(128));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine engine;
        FrameInput input = input_for(frame, c.frame_count, c.switches);
        input.quick_look = c.quick_look;
        const EngineOutcome outcome = run_zxing_cascade(input, engine.engine());
        EXPECT_EQ(engine.calls, c.calls);
        EXPECT_TRUE(outcome.results.empty());
        EXPECT_EQ(outcome.read_count, 0);
    }
}

// A result as ZXing-C++'s engine half gives it, typed as its adapter types it.
RawResult raw(std::string data, std::string type, std::optional<Polygon> polygon) {
    RawResult r{std::move(data), std::move(type), std::nullopt, std::move(polygon), 0};
    // Looks at r.type_name because the parameter's text has been moved out. The pass stays 0 here;
    // the cascade sets it to the number of the finding read.
    r.symbology = symbology_of(r.type_name);
    return r;
}

TEST(ZxingCascade, StopsAtTheFirstReadThatFindsAndMapsCropPositionsToTheFrame) {
    const Polygon square{{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    const cv::Mat frame(1080, 1920, CV_8UC3, cv::Scalar::all(128));
    struct Case {
        const char* name;
        std::map<int, std::vector<RawResult>> answers;
        std::size_t calls;
        LabelData found;
        std::vector<int> passes;
        Polygon first_outline;
    };
    // Frame 15 allows all six reads, and read 1 takes two calls, so stopping at read 4 shows as 5
    // calls. The square is in the coordinates of the image the engine was given. From a crop it is
    // divided by the enlargement and shifted by the crop's corner: 100 / 2 + 384 = 434 and 100 / 2
    // + 216 = 266 in read 4, 100 / 4 + 672 = 697 and 100 / 4 + 378 = 403 in read 6.
    const std::vector<Case> cases = {
        // Both halves of read 1 make one read: matrix results first, then linear.
        {"read 1",
         {{1, {raw("E", "EAN13", square), raw("Q", "QRCode", square)}},
          {2, {raw("X", "ITF", square)}}},
         2,
         {{"QRCode", "Q"}, {"EAN13", "E"}},
         {1, 1},
         square},
        {"read 1, linear half only",
         {{1, {raw("E", "EAN13", square)}}},
         2,
         {{"EAN13", "E"}},
         {1},
         square},
        {"read 2",
         {{2, {raw("A", "Aztec", square)}}, {3, {raw("X", "ITF", square)}}},
         3,
         {{"Aztec", "A"}},
         {2},
         square},
        {"read 4 (60 % crop, twice enlarged)",
         {{4, {raw("D", "DataMatrix", square)}}},
         5,
         {{"DataMatrix", "D"}},
         {4},
         Polygon{{434, 266}, {534, 266}, {534, 366}, {434, 366}}},
        {"read 6 (30 % crop, four times enlarged)",
         {{6, {raw("P", "PDF417", square)}}},
         7,
         {{"PDF417", "P"}},
         {6},
         Polygon{{697, 403}, {747, 403}, {747, 453}, {697, 453}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEngine engine;
        engine.answers = c.answers;
        const EngineOutcome outcome = run_zxing_cascade(input_for(frame, 15), engine.engine());
        EXPECT_EQ(engine.calls.size(), c.calls);
        LabelData labels;
        std::vector<int> passes;
        for (const RawResult& r : outcome.results) {
            labels.emplace_back(r.type_name, r.data);
            passes.push_back(r.pass);
        }
        EXPECT_EQ(labels, c.found);
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(outcome.read_count, static_cast<int>(c.found.size()));
        ASSERT_FALSE(outcome.results.empty());
        EXPECT_EQ(outcome.results.front().polygon, c.first_outline);
    }
}

TEST(ZxingCascade, CentreCrops) {
    struct Case {
        cv::Size frame;
        double fraction;
        cv::Rect crop;
    };
    // The expected values follow from cutting the size to whole pixels and then centring it: 60 %
    // of 1024x768 is 614.4x460.8, cut to 614x460, with its corner at (1024 - 614) / 2 = 205 and
    // (768 - 460) / 2 = 154. Half a pixel is cut too: (1024 - 307) / 2 = 358.5 becomes 358.
    const Case cases[] = {
        {{1920, 1080}, DENSE_CROP_FRACTION, {384, 216, 1152, 648}},
        {{1920, 1080}, SUPER_ZOOM_CROP_FRACTION, {672, 378, 576, 324}},
        {{1024, 768}, DENSE_CROP_FRACTION, {205, 154, 614, 460}},
        {{1024, 768}, SUPER_ZOOM_CROP_FRACTION, {358, 269, 307, 230}},
    };
    for (const Case& c : cases) EXPECT_EQ(centre_crop(c.frame, c.fraction), c.crop) << c.frame;
}

TEST(ZxingAdapter, ASmallDenseQrCodeFoundOnlyInTheCropIsOutlinedWhereItIs) {
    std::string data(120, ' ');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('A' + (i * 7) % 26);
    cv::Mat frame = testing::make_frame();
    // About 1.3 pixels per module, turned a little: too fine for the whole-frame reads.
    const Polygon placed = testing::place_symbol(
        frame, testing::render_symbol(Symbology::QRCode, data, 4), {960, 540}, 10.0, 1.3 / 4.0);

    // Frame 3 gives a QR code reads 4 and 5 but not 6. A find by reads 1 to 3 would mean the
    // symbol was too coarse to test the crop.
    const EngineOutcome outcome = read_with_zxing(input_for(frame, 3, only({"QR Code"})));
    ASSERT_EQ(outcome.results.size(), 1u);
    const int read = outcome.results[0].pass;
    EXPECT_TRUE(read == 4 || read == 5) << "found by read " << read;

    AcceptanceHarness h;
    EXPECT_EQ(accept_outcome(h, outcome), 1);
    EXPECT_EQ(h.sink.label_data(), (LabelData{{"QRCode", data}}));
    ASSERT_EQ(h.registry.active_detections().size(), 1u);
    // Shows with the real engine that the outline was mapped back: the symbol's centre (960, 540)
    // lies at 2 * (960 - 384) = 1152, 2 * (540 - 216) = 648 in the enlarged crop, far off the
    // placed symbol.
    expect_on_symbol(h.registry.active_detections()[0].bbox, placed);
}

TEST(ZxingAdapter, AcceptanceFiltersAndCounts) {
    const Polygon square{{10, 10}, {40, 10}, {40, 40}, {10, 40}};
    AcceptanceHarness h;
    EngineOutcome outcome;
    outcome.results = {raw("12345", "ITF", square),     // not an ITF form: skipped
                       raw("12345670", "ITF", square),  // first sighting: held back
                       raw("HELLO", "QRCode", square),
                       raw("HELLO", "QRCode", square),    // repeat within the frame
                       raw("NOWHERE", "DataMatrix", {}),  // no outline
                       raw("NONE", "Aztec", std::nullopt)};
    outcome.read_count = 6;
    EXPECT_EQ(accept_outcome(h, outcome), 3);
    EXPECT_EQ(h.sink.label_data(),
              (LabelData{{"QRCode", "HELLO"}, {"DataMatrix", "NOWHERE"}, {"Aztec", "NONE"}}));
    // A result without an outline is still logged, but only HELLO has one, so it alone becomes an
    // active detection.
    ASSERT_EQ(h.registry.active_detections().size(), 1u);
    EXPECT_EQ(h.registry.active_detections()[0].text, "HELLO");
    EXPECT_FALSE(h.sink.reads[1].polygon.has_value());
    // The held-back number waits here for further sightings; the skipped one is not counted at
    // all, so it cannot build up to a row.
    EXPECT_EQ(h.itf.itf_pending().count("12345670"), 1u);
    EXPECT_EQ(h.itf.itf_pending().count("12345"), 0u);

    // A frame whose only symbol is a repeat logs nothing.
    EngineOutcome repeat;
    repeat.results = {raw("HELLO", "QRCode", square)};
    repeat.read_count = 1;
    // The same harness still remembers HELLO, and its clock has not moved, so the sink keeps just
    // the three earlier rows.
    EXPECT_EQ(accept_outcome(h, repeat), 0);
    EXPECT_EQ(h.sink.reads.size(), 3u);
}

TEST(ZxingAdapter, ProbeReadsBackASymbolOfItsOwn) { EXPECT_TRUE(probe_zxing()); }

// Read 1 with try-downscale aborts the process inside ZXing-C++ 1.4.0 when it meets a linear
// symbol at two scales; run the real engine half in a child so such an abort fails this test
// instead of ending the run. The child exits 0 when it read all three symbols.
[[noreturn]] void read_linear_symbols_and_exit() {
    cv::Mat frame = testing::make_frame();
    testing::place_symbol(frame, testing::render_symbol(Symbology::EAN13, "4006381333931"),
                          {480, 300});
    testing::place_symbol(frame, testing::render_symbol(Symbology::Code128, "Quorvel-128"),
                          {1440, 300});
    testing::place_symbol(frame, testing::render_symbol(Symbology::ITF, "12345670"), {960, 800});
    const EngineOutcome outcome = read_with_zxing(input_for(frame));
    // A set makes the comparison independent of result order and of a symbol reported twice.
    std::set<std::string> reads;
    for (const RawResult& r : outcome.results) reads.insert(r.type_name + "=" + r.data);
    for (const std::string& r : reads) std::fprintf(stderr, "%s\n", r.c_str());
    const std::set<std::string> expected = {"EAN13=4006381333931", "Code128=Quorvel-128",
                                            "ITF=12345670"};
    // The function must end through exit: it is marked noreturn, and EXPECT_EXIT treats a
    // statement that returns as a failure.
    std::exit(reads == expected ? 0 : 1);
}

TEST(ZxingAdapterDeathTest, LinearSymbolsInAFullFrameDoNotAbortTheEngine) {
    // The threadsafe style starts the test binary anew for the child instead of only forking, so
    // threads of the parent cannot leave locks held in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A child killed by a signal, as abort() does, has no exit code and fails this check just as
    // code 1 does.
    EXPECT_EXIT(read_linear_symbols_and_exit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorvel
