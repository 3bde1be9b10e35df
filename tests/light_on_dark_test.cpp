#include "decode/light_on_dark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "decode/regions/glare.h"
#include "decode/regions/region_adapter.h"
#include "decode/zxing_adapter.h"
#include "decode/zxing_cascade.h"
#if QUORVEL_HAVE_ZBAR
#include "decode/zbar_adapter.h"
#endif
#if QUORVEL_HAVE_LIBDMTX
#include "decode/libdmtx_adapter.h"
#endif
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

namespace quorvel {
namespace {

using testing::Symbology;

struct Printed {
    const char* what;
    Symbology symbology;
    std::string data;
    int module_px;
    cv::Point2f centre;
    double angle;
};

// The symbol printed light on a dark label (its quiet zone is the label), on an ordinary frame.
cv::Mat light_on_dark_frame(const Printed& p) {
    cv::Mat frame = testing::make_frame();
    testing::place_symbol(frame, inverted(testing::render_symbol(p.symbology, p.data, p.module_px)),
                          p.centre, p.angle);
    return frame;
}

FrameInput input_for(const cv::Mat& frame) {
    FrameInput in;
    in.frame = frame;
    in.frame_count = 1;
    in.flags = probe_engines();
    return in;
}

const RawResult* read_of(const EngineOutcome& outcome, const std::string& data) {
    const auto hit = std::find_if(outcome.results.begin(), outcome.results.end(),
                                  [&](const RawResult& r) { return r.data == data; });
    return hit == outcome.results.end() ? nullptr : &*hit;
}

cv::Point2f centre_of(const Polygon& polygon) {
    cv::Point2f c(0, 0);
    for (const cv::Point2f& p : polygon) c += p / static_cast<float>(polygon.size());
    return c;
}

TEST(LightOnDark, TheDecisionFollowsTheLevelsAroundTheSymbol) {
    const cv::Mat qr = testing::render_symbol(Symbology::QRCode, "polarity", 4);
    const cv::Mat bars = testing::render_symbol(Symbology::Code128, "POLARITY-128", 3, 60);
    EXPECT_FALSE(light_on_dark(qr));
    EXPECT_TRUE(light_on_dark(inverted(qr)));
    // A straightened bars region reaches past its label: a white label on a dark table, and a
    // dark label printed light on a light table.
    const auto on_table = [](const cv::Mat& label, int table) {
        cv::Mat region(label.rows + 40, label.cols + 80, CV_8U, cv::Scalar(table));
        label.copyTo(region(cv::Rect(40, 20, label.cols, label.rows)));
        return region;
    };
    EXPECT_FALSE(light_on_dark(on_table(bars, 30), true));
    EXPECT_TRUE(light_on_dark(on_table(inverted(bars), 170), true));
    EXPECT_FALSE(light_on_dark(cv::Mat(80, 80, CV_8U, cv::Scalar(20))))
        << "a dark patch without print holds nothing to invert";

    // In a frame: the light-on-dark symbol is found, with its quiet zone; an ordinary one and
    // the frame's texture are not.
    const Printed qr_light{"QR Code", Symbology::QRCode, "polarity", 4, {600, 400}, 0};
    cv::Mat frame = light_on_dark_frame(qr_light);
    testing::place_symbol(frame, testing::render_symbol(Symbology::EAN13, "590123412345", 4),
                          {1400, 700});
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    const std::vector<cv::Rect> places = light_on_dark_places(grey);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_TRUE(places.front().contains(cv::Point(600, 400)));
    // The modules, inside a quiet zone of four.
    const int quiet_zone = 4 * 4;
    const cv::Rect modules(600 - qr.cols / 2 + quiet_zone, 400 - qr.rows / 2 + quiet_zone,
                           qr.cols - 2 * quiet_zone, qr.rows - 2 * quiet_zone);
    EXPECT_EQ((places.front() & modules).area(), modules.area()) << "the place covers the symbol";

    cv::Mat ordinary;
    cv::cvtColor(testing::frame_with(Symbology::QRCode, "polarity", 4), ordinary,
                 cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(light_on_dark_places(ordinary).empty());
}

// Each engine half reads a symbol printed light on dark in a frame, and gives its outline in the
// frame's pixels; the whole pipeline publishes it, a QR Code on the first quick look.
TEST(LightOnDark, EveryPathReadsASymbolPrintedLightOnDark) {
    using Half = std::function<EngineOutcome(const FrameInput&)>;
    struct Case {
        Printed printed;
        Half half;
    };
    std::vector<Case> cases = {
        {{"QR Code of 8-pixel modules, whole frame",
          Symbology::QRCode,
          "https://example.com/light-on-dark",
          8,
          {960, 540},
          0},
         read_with_zxing},
        {{"EAN-13 turned, region stage", Symbology::EAN13, "400638133393", 3, {500, 780}, 35},
         read_with_regions},
        {{"Code-128 turned, region stage", Symbology::Code128, "Dark-128/x", 3, {1450, 300}, -20},
         read_with_regions},
    };
#if QUORVEL_HAVE_ZBAR
    cases.push_back({{"Code-39, ZBar whole frame", Symbology::Code39, "DARK-39", 3, {700, 500}, 0},
                     read_with_zbar});
#endif
#if QUORVEL_HAVE_LIBDMTX
    cases.push_back(
        {{"Data Matrix, libdmtx", Symbology::DataMatrix, "DARK DM 7", 6, {1200, 600}, 0},
         read_with_libdmtx});
#endif
    const EngineFlags flags = probe_engines();
    if (!flags.ZXING_AVAILABLE || !flags.REGION_STAGE_AVAILABLE)
        GTEST_SKIP() << "needs ZXing-C++ and the region stage";
    for (const Case& c : cases) {
        const Printed& p = c.printed;
        SCOPED_TRACE(p.what);
        const EngineOutcome outcome = c.half(input_for(light_on_dark_frame(p)));
        ASSERT_FALSE(outcome.failed) << outcome.failure;
        // EAN-13 is read as the 13 digits with its check digit.
        const RawResult* read = read_of(outcome, p.data);
        if (!read && p.symbology == Symbology::EAN13) read = read_of(outcome, p.data + "1");
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(read->polygon && !read->polygon->empty());
        EXPECT_LT(cv::norm(centre_of(*read->polygon) - p.centre), 40);
    }

    testing::PipelineHarness h(flags);
    const Printed qr = cases.front().printed;
    const cv::Mat frame = light_on_dark_frame(qr);
    h.pipeline.read_quick_look(h.pipeline.make_quick_look(frame), [&](AdapterReads reads) {
        h.pipeline.accept_quick_look(reads, 1, 1);
    });
    ASSERT_EQ(h.sink.reads.size(), 1u);
    EXPECT_EQ(h.sink.reads.front().data, qr.data);

    const Printed ean = cases[1].printed;
    testing::PipelineHarness steps(flags);
    for (int i = 0; i < 3; ++i) {
        steps.scan(light_on_dark_frame(ean));
        steps.clock.advance(0.1);
    }
    const auto published = steps.sink.label_data();
    EXPECT_TRUE(std::any_of(published.begin(), published.end(),
                            [](const auto& row) { return row.second == "4006381333931"; }));
}

// A glossy label under a lamp: the glare saturates a spot across the middle of the bars and the
// whole-frame read loses the code; the region stage reads it with the glare stepped over.
TEST(Glare, ABarcodeUnderAGlareSpotIsRead) {
    if (!probe_engines().ZXING_AVAILABLE || !probe_engines().REGION_STAGE_AVAILABLE)
        GTEST_SKIP() << "needs ZXing-C++ and the region stage";
    struct Case {
        const char* what;
        Symbology symbology;
        std::string data, expected;
        double sigma_px, strength;
        bool band_along;
    };
    const Case cases[] = {
        {"EAN-13, saturated spot", Symbology::EAN13, "590123412345", "5901234123457", 30, 1.6,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat symbol = testing::render_symbol(c.symbology, c.data, 3, 90);
        cv::Mat frame = testing::make_frame();
        const cv::Point2f centre(900, 500);
        testing::place_symbol(frame, symbol, centre, 10);
        cv::Mat light(frame.size(), CV_32F);
        for (int y = 0; y < light.rows; ++y)
            for (int x = 0; x < light.cols; ++x) {
                const double dx = x - centre.x, dy = c.band_along ? 0 : y - centre.y;
                light.at<float>(y, x) = static_cast<float>(
                    255 * c.strength *
                    std::exp(-0.5 * (dx * dx + dy * dy) / (c.sigma_px * c.sigma_px)));
            }
        cv::Mat shone, light3;
        cv::cvtColor(light, light3, cv::COLOR_GRAY2BGR);
        frame.convertTo(shone, CV_32FC3);
        shone += light3;
        shone.convertTo(frame, CV_8UC3);

        EXPECT_EQ(read_of(read_with_zxing(input_for(frame)), c.expected), nullptr)
            << "the glare hides the code from the whole-frame read";
        const EngineOutcome outcome = read_with_regions(input_for(frame));
        ASSERT_FALSE(outcome.failed) << outcome.failure;
        const RawResult* read = read_of(outcome, c.expected);
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(read->polygon);
        EXPECT_LT(cv::norm(centre_of(*read->polygon) - centre), 60);
    }
}

// Scan lines over glare take each column from the rows the glare left alone.
TEST(Glare, LinesOverGlareStepOverTheSaturatedRuns) {
    if (!probe_engines().ZXING_AVAILABLE) GTEST_SKIP() << "needs ZXing-C++";
    const cv::Mat clean = testing::render_symbol(Symbology::EAN13, "590123412345", 3, 90);
    // Two runs of bars saturated, one in the upper rows, one in the lower, overlapping in the
    // middle ones: no row crosses every bar unsaturated, every bar is whole in some rows.
    cv::Mat region(clean.size(), CV_8U, cv::Scalar(200));  // paper as a camera sees it
    region.setTo(20, clean < 128);
    const int third = region.cols / 3, rows = region.rows;
    region(cv::Rect(third, 0, third / 2, rows * 3 / 5)).setTo(255);
    region(cv::Rect(third + third / 2, rows * 2 / 5, third / 2, rows - rows * 2 / 5)).setTo(255);
    const ZxingRead read{1, {"EAN13"}, true, false, ZxingBinariser::EngineDefault};
    ASSERT_TRUE(zxing_engine()(region, read).empty()) << "every row loses some bars";
    EXPECT_TRUE(has_glare(region));

    const Squeezed lines = lines_over_glare(region, 16);
    ASSERT_FALSE(lines.image.empty());
    const std::vector<RawResult> found = zxing_engine()(lines.image, read);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().data, "5901234123457");
}

}  // namespace
}  // namespace quorvel
