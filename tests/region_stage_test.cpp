#include "decode/regions/region_stage.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <set>
#include <string>
#include <vector>

#include "decode/preprocess.h"
#include "decode/regions/matrix_neighbours.h"
#include "decode/regions/region_adapter.h"
#include "decode/regions/region_proposals.h"
#include "decode/regions/region_rectify.h"
#include "decode/regions/second_look.h"
#include "decode/scan_pipeline.h"
#include "decode/zxing_adapter.h"
#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"
#include "workers/wire_format.h"

namespace quorvel {
namespace {

using testing::Symbology;

// One symbol placed off the centre of a 1080p frame.
struct Placed {
    const char* what;
    Symbology symbology;
    std::string data;
    int module_px;
    cv::Point2f centre;
    double angle;
};

cv::Mat frame_with(const Placed& p, Polygon* outline = nullptr) {
    cv::Mat frame = testing::make_frame();
    const Polygon placed = testing::place_symbol(
        frame, testing::render_symbol(p.symbology, p.data, p.module_px), p.centre, p.angle);
    if (outline) *outline = placed;
    return frame;
}

FrameInput input_for(const cv::Mat& frame) {
    FrameInput in;
    in.frame = frame;
    in.frame_count = 1;
    in.flags = probe_engines();
    return in;
}

bool holds(const RegionProposal& p, cv::Point2f point) {
    return cv::pointPolygonTest(std::vector<cv::Point2f>(p.corners.begin(), p.corners.end()), point,
                                false) >= 0;
}

TEST(RegionProposals, FindBarsAndMatricesAnywhereAndLeaveOutWhatWasRead) {
    const Placed scenes[] = {
        {"Code-128 tilted in a corner", Symbology::Code128, "REGION-128", 3, {260, 180}, 33},
        {"small QR Code near the edge", Symbology::QRCode, "region qr", 2, {1750, 900}, 12},
        {"ITF turned steeply", Symbology::ITF, "12345678901231", 2, {1500, 300}, 100},
    };
    const RegionKind kinds[] = {RegionKind::Bars, RegionKind::Matrix, RegionKind::Bars};
    for (std::size_t i = 0; i < std::size(scenes); ++i) {
        SCOPED_TRACE(scenes[i].what);
        Polygon outline;
        const cv::Mat grey = to_grey(frame_with(scenes[i], &outline));
        const auto proposals = propose_regions(grey, {});
        ASSERT_LE(proposals.size(), MAX_REGION_PROPOSALS);
        const auto hit =
            std::find_if(proposals.begin(), proposals.end(),
                         [&](const RegionProposal& p) { return holds(p, scenes[i].centre); });
        ASSERT_NE(hit, proposals.end());
        EXPECT_EQ(hit->kind, kinds[i]);
        if (hit->kind == RegionKind::Bars) {
            // Straightened, the bars stand upright: "across" follows the symbol's own x axis.
            const cv::Point2f across = hit->corners[1] - hit->corners[0];
            const cv::Point2f symbol_x = outline[1] - outline[0];
            const double cosine = across.dot(symbol_x) / (cv::norm(across) * cv::norm(symbol_x));
            EXPECT_GT(std::abs(cosine), 0.97);
        }
        for (const RegionProposal& p : propose_regions(grey, {outline}))
            EXPECT_FALSE(holds(p, scenes[i].centre)) << "a region of the code read already";
        // A read waiting for another sighting inside the region brings it back; one elsewhere
        // does not.
        const Polygon far_away{{20, 20}, {60, 20}, {60, 60}, {20, 60}};
        for (const RegionProposal& p : propose_regions(grey, {outline}, {far_away}))
            EXPECT_FALSE(holds(p, scenes[i].centre)) << "a held read elsewhere";
        const auto again = propose_regions(grey, {outline}, {outline});
        EXPECT_TRUE(std::any_of(again.begin(), again.end(), [&](const RegionProposal& p) {
            return holds(p, scenes[i].centre);
        })) << "a region holding a held read";
    }
    EXPECT_TRUE(propose_regions(to_grey(testing::make_frame()), {}).empty());
}

TEST(RegionProposals, LinesAndStripsAreNoCodes) {
    cv::Mat frame = testing::make_frame();
    cv::line(frame, {200, 500}, {1700, 640}, cv::Scalar::all(20), 5);  // across the bars' way
    cv::line(frame, {300, 900}, {1600, 900}, cv::Scalar::all(20), 3);
    cv::rectangle(frame, cv::Rect(1000, 100, 30, 400), cv::Scalar::all(230), 4);  // a thin frame
    for (const RegionProposal& p : propose_regions(to_grey(frame), {})) {
        EXPECT_FALSE(holds(p, {950, 570}));
        EXPECT_FALSE(holds(p, {950, 900}));
        EXPECT_FALSE(holds(p, {1015, 300}));
    }
}

TEST(RegionStage, ReadsCodesTheWholeFrameReadsMissAndPlacesThemInTheFrame) {
    const Placed scenes[] = {
        {"Aztec turned 5 degrees, off centre",
         Symbology::Aztec,
         "Aztec off centre",
         3,
         {1500, 760},
         5},
        {"Aztec turned 50 degrees in a corner",
         Symbology::Aztec,
         "Aztec corner",
         4,
         {220, 200},
         50},
        {"small PDF417 near a corner", Symbology::PDF417, "SMALL STACK 17", 2, {1650, 180}, 8},
        {"Code-39 tilted far from the centre", Symbology::Code39, "FAR-39", 3, {300, 900}, -25},
        {"ITF upside down", Symbology::ITF, "12345678901231", 3, {1400, 850}, 180},
    };
    for (const Placed& p : scenes) {
        SCOPED_TRACE(p.what);
        const EngineOutcome outcome = read_with_regions(input_for(frame_with(p)));
        ASSERT_FALSE(outcome.failed) << outcome.failure;
        const auto hit = std::find_if(outcome.results.begin(), outcome.results.end(),
                                      [&](const RawResult& r) { return r.data == p.data; });
        ASSERT_NE(hit, outcome.results.end());
        ASSERT_TRUE(hit->polygon && hit->polygon->size() >= 2);
        cv::Point2f centre(0, 0);
        for (const cv::Point2f& c : *hit->polygon)
            centre += c / static_cast<float>(hit->polygon->size());
        EXPECT_LT(cv::norm(centre - p.centre), 40) << "outline in frame pixels, around the code";
        EXPECT_EQ(outcome.read_count, static_cast<int>(outcome.results.size()));
    }
}

// Perspective leaves the rows of a straightened stack sloping; levelled, they read. A linear
// code has no rows to level.
TEST(RegionStage, AStackWhoseRowsSlopeIsReadOnceTheyAreLevelled) {
    cv::Mat stack = testing::render_symbol(Symbology::PDF417, "SLOPING STACK 0815", 3);
    const double slope = 0.2;
    cv::Mat sloping;
    cv::warpAffine(stack, sloping, cv::Matx23d(1, 0, 0, slope, 1, 0),
                   {stack.cols, stack.rows + static_cast<int>(slope * stack.cols) + 1},
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    cv::Mat frame = testing::make_frame();
    testing::place_symbol(frame, sloping, {1450, 300}, 25);

    const EngineOutcome outcome = read_with_regions(input_for(frame));
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].data, "SLOPING STACK 0815");
    ASSERT_TRUE(outcome.results[0].polygon);
    for (const cv::Point2f& corner : *outcome.results[0].polygon)
        EXPECT_LT(cv::norm(corner - cv::Point2f(1450, 300)), 400) << "in frame pixels";

    RectifiedRegion bars;
    bars.image = to_grey(testing::render_symbol(Symbology::Code128, "NO ROWS 128", 3));
    bars.to_frame = cv::Matx33d::eye();
    EXPECT_FALSE(rows_levelled(bars));
    RectifiedRegion level_stack{to_grey(stack), cv::Matx33d::eye()};
    EXPECT_FALSE(rows_levelled(level_stack)) << "rows already level";
}

// The second look at another engine's barcode: the outline straightened, bars upright, noise
// smoothed away, whichever corner the outline starts from.
TEST(SecondLook, ReadsTheBarcodeInsideAnotherEnginesOutline) {
    const Placed scenes[] = {
        {"Code-128 level", Symbology::Code128, "Any-128/q7", 2, {1500, 300}, 0},
        {"Code-128 with its bars lying flat", Symbology::Code128, "Any-128/q7", 2, {400, 700}, 90},
        {"Code-39 tilted", Symbology::Code39, "ANY-39 X7", 2, {900, 540}, -35},
    };
    for (const Placed& p : scenes) {
        SCOPED_TRACE(p.what);
        Polygon outline;
        cv::Mat grey = to_grey(frame_with(p, &outline));
        cv::Mat noise(grey.size(), CV_16S);
        cv::randn(noise, 0, 30);
        cv::Mat noisy;
        grey.convertTo(noisy, CV_16S);
        cv::add(noisy, noise, noisy);
        noisy.convertTo(grey, CV_8U);
        std::rotate(outline.begin(), outline.begin() + 1, outline.end());

        const std::vector<RawResult> seen = second_look(grey, outline, {}, zxing_engine());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].data, p.data);
        ASSERT_TRUE(seen[0].polygon);
        EXPECT_GE(cv::pointPolygonTest(outline, (*seen[0].polygon)[0], true), -5)
            << "in frame pixels, on the symbol";

        CodeTypeSwitches matrix_only;
        matrix_only.set_all(false);
        matrix_only.set("QR Code", true);
        EXPECT_TRUE(second_look(grey, outline, matrix_only, zxing_engine()).empty());
    }
}

TEST(RegionStage, AnUnreadMatrixRegionIsReadAgainWithItsContrastStretched) {
    const Placed qr{"faint QR Code", Symbology::QRCode, "faint", 4, {1500, 300}, 10};
    cv::Mat frame = frame_with(qr);
    constexpr double FAINT = 0.4;
    frame.convertTo(frame, -1, FAINT, 128 * (1 - FAINT));
    // An engine that reads only images of nearly full contrast, as ZXing-C++'s binariser does
    // with small blurred modules; it notes the contrast of every image it is given.
    constexpr double READABLE_RANGE = 200;
    std::vector<double> ranges;
    RegionEngines engines;
    engines.zxing = [&](const cv::Mat& image, const ZxingRead&) {
        double low = 0, high = 0;
        cv::minMaxLoc(image, &low, &high);
        ranges.push_back(high - low);
        std::vector<RawResult> out;
        if (high - low >= READABLE_RANGE)
            out.push_back({"faint", "QRCode", std::nullopt, Polygon{{0, 0}, {9, 0}, {9, 9}, {0, 9}},
                           0});
        return out;
    };
    const EngineOutcome outcome = read_regions(input_for(frame), engines);
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].engine, Engine::ZXing);
    ASSERT_GE(ranges.size(), 2u);
    EXPECT_LT(ranges[0], READABLE_RANGE) << "the first read sees the region as it is";
}

TEST(RegionStage, ReadsNothingWithEverySwitchOffOrOnACodeFreeFrame) {
    const Placed qr{"QR Code", Symbology::QRCode, "switched off", 4, {300, 300}, 10};
    FrameInput off = input_for(frame_with(qr));
    off.code_types.set_all(false);
    EXPECT_TRUE(read_with_regions(off).results.empty());
    EXPECT_TRUE(read_with_regions(input_for(testing::make_frame())).results.empty());
    // Pictures too small to hold a region, down to a single pixel, give nothing and no failure.
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 100), cv::Size(100, 1), cv::Size(3, 3),
                                cv::Size(9, 2000)}) {
        SCOPED_TRACE(::testing::PrintToString(size));
        const EngineOutcome outcome = read_with_regions(input_for(testing::make_frame(size.width, size.height)));
        EXPECT_FALSE(outcome.failed) << outcome.failure;
        EXPECT_TRUE(outcome.results.empty());
    }
}

TEST(RegionStage, EachReadPassesTheAcceptanceOfTheEngineThatMadeIt) {
    testing::AcceptanceHarness h;
    EngineOutcome outcome;
    const Polygon box{{10, 10}, {90, 10}, {90, 40}, {10, 40}};
    outcome.results = {
        {"ZX-128", "Code128", std::nullopt, box, 0, Engine::ZXing},
        {"ZB-128", "CODE128", std::nullopt, box, 0, Engine::ZBar},
        {"12345678901231", "ITF", std::nullopt, box, 0, Engine::ZXing},  // not yet confirmed
        {"ZX-128", "Code128", std::nullopt, box, 0, Engine::ZXing},      // a repeat
    };
    for (RawResult& r : outcome.results) r.symbology = symbology_of(r.type_name);
    outcome.read_count = 4;
    h.accept(AdapterId::Regions, outcome);
    std::vector<std::pair<std::string, std::string>> expected = {{"Code128", "ZX-128"}};
#if QUORVEL_HAVE_ZBAR
    expected.push_back({"Code-128", "ZB-128"});
#endif
    EXPECT_EQ(h.sink.label_data(), expected);
    ASSERT_FALSE(h.registry.active_detections().empty());
    EXPECT_EQ(h.registry.active_detections().front().bbox, box);
}

TEST(RegionStage, TheOutlinesOnShowReachTheWorkersAndTheStageLooksElsewhere) {
    // The pipeline hands the registry's outlines to the engine halves of the next step.
    testing::PipelineHarness h(EngineFlags{});
    std::vector<Polygon> seen;
    h.pipeline.set_frame_reader(
        [&](const FrameInput& in, const AdapterTable&, const ReadsEmitter&) {
            seen = in.skip_outlines;
        });
    const Polygon shown{{5, 5}, {50, 5}, {50, 50}, {5, 50}};
    h.pipeline.judge.registry._draw_bbox(shown, std::string("shown"));
    h.pipeline.detect_codes(testing::make_frame(320, 240), cv::Mat());
    EXPECT_EQ(seen, std::vector<Polygon>{shown});

    // Over the wire, bounded: a request carries at most MAX_SKIP_OUTLINES of them.
    WorkerRequest request;
    request.adapter = AdapterId::Regions;
    request.skip_outlines.assign(MAX_SKIP_OUTLINES + 5, shown);
    request.skip_outlines[1] = Polygon(MAX_POLYGON_POINTS + 1, {1, 2});  // too long: left out
    request.held_spots = request.skip_outlines;
    const std::string message = encode_request(request);
    ASSERT_LE(message.size() - MESSAGE_HEADER_BYTES, MAX_REQUEST_BYTES);
    std::string error;
    const auto back = decode_request(std::string_view(message).substr(MESSAGE_HEADER_BYTES), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->adapter, AdapterId::Regions);
    EXPECT_EQ(back->skip_outlines, std::vector<Polygon>(MAX_SKIP_OUTLINES, shown));
    EXPECT_EQ(back->held_spots, back->skip_outlines);

    // A code whose outline is on show is not read again by the stage.
    const Placed code{"Code-128", Symbology::Code128, "ON SHOW", 3, {400, 300}, 20};
    Polygon outline;
    FrameInput in = input_for(frame_with(code, &outline));
    in.skip_outlines = {outline};
    for (const RawResult& r : read_with_regions(in).results) EXPECT_NE(r.data, code.data);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A turned ITF only a full step finds (its region stage) is confirmed by the quick looks of the
// next camera frames, which read the held read's place again, instead of by two more steps.
TEST(HeldSpots, QuickLooksReadTheHeldPlaceSoATurnedItfIsConfirmedBetweenSteps) {
    const Placed itf{"ITF-14 turned", Symbology::ITF, "12345678901231", 3, {700, 600}, 30};
    auto camera_frame = [&](unsigned seed) {
        cv::Mat frame = testing::make_frame(1920, 1080, seed);
        testing::place_symbol(frame, testing::render_symbol(itf.symbology, itf.data, itf.module_px),
                              itf.centre, itf.angle);
        return frame;
    };
    auto quick_look = [](testing::PipelineHarness& h, const cv::Mat& frame, long long camera) {
        h.pipeline.read_quick_look(h.pipeline.make_quick_look(frame), [&](AdapterReads reads) {
            h.pipeline.accept_quick_look(reads, camera, camera);
        });
    };

    // Quick looks alone read only a part of it, along a row that slants through the bars (here
    // "78901231"): however many of them, that part is never confirmed.
    testing::PipelineHarness fresh(probe_engines());
    for (long long camera : {2, 3, 4, 5}) {
        quick_look(fresh, camera_frame(static_cast<unsigned>(camera)), camera);
        fresh.clock.advance(0.1);
    }
    EXPECT_TRUE(fresh.sink.reads.empty());

    testing::PipelineHarness h(probe_engines());
    h.scan(camera_frame(1));  // camera frame 1: one sighting, held
    ASSERT_TRUE(h.sink.reads.empty());
    ASSERT_EQ(h.pipeline.judge.held_spots.current(h.clock.now()).size(), 1u);
    h.clock.advance(0.1);
    quick_look(h, camera_frame(2), 2);
    EXPECT_TRUE(h.sink.reads.empty());
    h.clock.advance(0.1);
    quick_look(h, camera_frame(3), 3);
    ASSERT_EQ(h.sink.reads.size(), 1u);
    EXPECT_EQ(h.sink.reads.front().data, itf.data);

    // Once its sightings no longer count, the place is no longer looked at.
    h.clock.advance(h.pipeline.judge.itf.window_seconds() + 0.1);
    EXPECT_TRUE(h.pipeline.judge.held_spots.current(h.clock.now()).empty());
}

TEST(HeldSpots, ALaterReadOfOnePlaceReplacesItAndOnlyTheMostRecentPlacesAreKept) {
    testing::FakeClock clock;
    HeldSpots spots;
    auto square = [](float x, float y) { return Polygon{{x, y}, {x + 100, y}, {x + 100, y + 100}, {x, y + 100}}; };
    spots.note(square(0, 0), clock.now(), 1.0);
    spots.note(square(4, 3), clock.now(), 1.0);  // the same symbol, moved a little
    EXPECT_EQ(spots.current(clock.now()), std::vector<Polygon>{square(4, 3)});
    for (int i = 1; i <= 5; ++i) spots.note(square(300.f * i, 0), clock.now(), 1.0 + i);
    const std::vector<Polygon> kept = spots.current(clock.now());
    ASSERT_EQ(kept.size(), HeldSpots::MOST_SPOTS);
    EXPECT_EQ(kept.front(), square(1500, 0));
    clock.advance(3.5);  // only the places held for 4 s and more are left
    EXPECT_EQ(spots.current(clock.now()).size(), 3u);
    spots.note(Polygon{{1, 1}}, clock.now(), 1.0);  // not a place
    EXPECT_EQ(spots.current(clock.now()).size(), 3u);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A 2 × 2 sheet of Data Matrix symbols `gap_modules` apart on paper, 4 pixels a module.
cv::Mat datamatrix_sheet(const std::vector<std::string>& texts, int gap_modules) {
    constexpr int module = 4;
    std::vector<cv::Mat> symbols;
    int side = 0;
    for (const std::string& text : texts) {
        symbols.push_back(testing::render_symbol(Symbology::DataMatrix, text, module));
        side = std::max({side, symbols.back().cols, symbols.back().rows});
    }
    const int cell = side + gap_modules * module;
    cv::Mat sheet(2 * cell + 8 * module, 2 * cell + 8 * module, CV_8UC1, cv::Scalar(235));
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const cv::Rect at(4 * module + static_cast<int>(i % 2) * cell,
                          4 * module + static_cast<int>(i / 2) * cell, symbols[i].cols,
                          symbols[i].rows);
        symbols[i].copyTo(sheet(at));
    }
    return sheet;
}

TEST(MatrixNeighbours, EverySymbolOfASheetIsReadAndALoneSymbolIsNoSheet) {
    const std::vector<std::string> texts = {"LOT A1 EXP 2031", "LOT B22 EXP 2042",
                                            "LOT C333 EXP 2053", "LOT D4444 EXP 2064"};
    const ZxingRead read{REGION_ZXING_READ, {"DataMatrix"}, true, false,
                         ZxingBinariser::EngineDefault};
    const auto any_size = [](const cv::Mat&) { return true; };
    for (int gap : {2, 4}) {
        SCOPED_TRACE(::testing::Message() << gap << " modules apart");
        const cv::Mat sheet = datamatrix_sheet(texts, gap);
        EXPECT_EQ(symbol_blobs(sheet).boxes.size(), 4u);
        std::set<std::string> found;
        for (const RawResult& r : read_matrix_neighbours(sheet, zxing_engine(), read, any_size)) {
            found.insert(r.data);
            ASSERT_TRUE(r.polygon);
            for (const cv::Point2f& p : *r.polygon)  // placed on the sheet, not on a crop
                EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x <= sheet.cols && p.y <= sheet.rows);
        }
        EXPECT_EQ(found, std::set<std::string>(texts.begin(), texts.end()));
    }
    // One symbol on its own, and a budget spent after the first call: nothing more is tried.
    const cv::Mat one = datamatrix_sheet({texts[0]}, 2);
    EXPECT_TRUE(symbol_blobs(one).boxes.empty());
    int calls = 0;
    const ZxingEngine counting = [&](const cv::Mat& image, const ZxingRead& r) {
        ++calls;
        return zxing_engine()(image, r);
    };
    read_matrix_neighbours(datamatrix_sheet(texts, 3), counting, read,
                           [](const cv::Mat&) { return false; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(symbol_blobs(cv::Mat()).boxes.empty());
}

// A row of small symbols on a white label, blurred as a camera leaves them, with the darker
// background of the scene around the label reaching the region's edges: the background is no
// blob, and each symbol is read alone however little its modules stand out.
TEST(MatrixNeighbours, SmallBlurredSymbolsOnALabelAreReadEachAlone) {
    const std::vector<std::string> texts = {"LOT Q7 EXP 2031", "LOT R88 EXP 2042",
                                            "LOT S999 EXP 2053"};
    constexpr int module = 3, gap = 3 * module, margin = 4 * module, background = 15;
    std::vector<cv::Mat> symbols;
    int width = 0, height = 0;
    for (const std::string& text : texts) {
        symbols.push_back(testing::render_symbol(Symbology::DataMatrix, text, module));
        width += symbols.back().cols + gap;
        height = std::max(height, symbols.back().rows);
    }
    const cv::Rect label(background, background, width - gap + 2 * margin, height + 2 * margin);
    cv::Mat region(label.height + 2 * background, label.width + 2 * background, CV_8UC1,
                   cv::Scalar(150));
    region(label).setTo(cv::Scalar(245));
    int x = label.x + margin;
    for (const cv::Mat& symbol : symbols) {
        symbol.copyTo(region(cv::Rect(x, label.y + margin, symbol.cols, symbol.rows)));
        x += symbol.cols + gap;
    }
    cv::GaussianBlur(region, region, {0, 0}, 1.4);

    EXPECT_EQ(symbol_blobs(region).boxes.size(), texts.size());
    const ZxingRead read{REGION_ZXING_READ, {"DataMatrix"}, true, false,
                         ZxingBinariser::EngineDefault};
    std::set<std::string> found;
    for (const RawResult& r :
         read_matrix_neighbours(region, zxing_engine(), read, [](const cv::Mat&) { return true; }))
        found.insert(r.data);
    EXPECT_EQ(found, std::set<std::string>(texts.begin(), texts.end()));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

#if QUORVEL_HAVE_ZBAR
// A short ITF that only the region stage's ZBar read finds (here ZXing-C++ is made to read
// nothing): its quiet zone is looked for along the straightened bars, so the screen keeps it.
TEST(RegionStage, AShortTurnedItfReadByZbarInARegionIsMarkedWithItsQuietZone) {
    const Placed itf{"ITF-8 turned", Symbology::ITF, "12345670", 3, {900, 500}, 28};
    const RegionEngines zbar_only{[](const cv::Mat&, const ZxingRead&) {
                                      return std::vector<RawResult>{};
                                  },
                                  scan_with_zbar};
    const EngineOutcome outcome = read_regions(input_for(frame_with(itf)), zbar_only);
    const auto read = std::find_if(outcome.results.begin(), outcome.results.end(),
                                   [&](const RawResult& r) { return r.data == itf.data; });
    ASSERT_NE(read, outcome.results.end());
    EXPECT_EQ(read->engine, Engine::ZBar);
    EXPECT_TRUE(read->quiet_zone);
}

// Two labels stacked with their bars parallel make one bars region. Where ZXing-C++ reads only
// one of them, ZBar reads the region too; where ZXing-C++'s read spans the region, it does not.
TEST(RegionStage, ZbarReadsABarsRegionWhoseReadLeavesRoomForAStackedSymbol) {
    const std::string upper = "UPPER-128", lower = "LOWER-LABEL-128";
    // Each label's bars alone, without the paper above and below them, three modules apart.
    const auto bars_of = [](const std::string& text) {
        const cv::Mat symbol = testing::render_symbol(Symbology::Code128, text, 3);
        cv::Mat ink;
        cv::reduce(to_grey(symbol) < 128, ink, 1, cv::REDUCE_MAX);
        const cv::Rect rows = cv::boundingRect(ink);
        return symbol(cv::Rect(0, rows.y, symbol.cols, rows.height));
    };
    const cv::Mat top = bars_of(upper), bottom = bars_of(lower);
    const int gap = 9;
    cv::Mat stacked(top.rows + gap + bottom.rows, std::max(top.cols, bottom.cols), top.type(),
                    cv::Scalar::all(255));
    top.copyTo(stacked(cv::Rect(0, 0, top.cols, top.rows)));
    bottom.copyTo(stacked(cv::Rect(0, top.rows + gap, bottom.cols, bottom.rows)));
    cv::copyMakeBorder(stacked, stacked, 30, 30, 0, 0, cv::BORDER_CONSTANT, cv::Scalar::all(255));
    cv::Mat frame = testing::make_frame();
    testing::place_symbol(frame, stacked, {900, 500}, 20);

    int zbar_calls = 0;
    const auto zbar = [&](const cv::Mat& grey) {
        ++zbar_calls;
        return scan_with_zbar(grey);
    };
    // ZXing-C++ as if the upper label were beyond it.
    const RegionEngines lower_only{[](const cv::Mat& image, const ZxingRead& read) {
                                       std::vector<RawResult> reads = zxing_engine()(image, read);
                                       std::erase_if(reads, [](const RawResult& r) {
                                           return r.data == "UPPER-128";
                                       });
                                       return reads;
                                   },
                                   zbar};
    const EngineOutcome outcome = read_regions(input_for(frame), lower_only);
    std::set<std::string> read;
    for (const RawResult& r : outcome.results) read.insert(r.data);
    EXPECT_TRUE(read.contains(upper) && read.contains(lower));

    zbar_calls = 0;
    const Placed alone{"one label", Symbology::Code128, lower, 3, {900, 500}, 20};
    const RegionEngines both{zxing_engine(), zbar};
    const EngineOutcome one = read_regions(input_for(frame_with(alone)), both);
    ASSERT_FALSE(one.results.empty());
    EXPECT_EQ(zbar_calls, 0);
}
#endif

}  // namespace
}  // namespace quorvel
