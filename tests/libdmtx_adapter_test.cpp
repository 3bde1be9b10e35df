#include "decode/libdmtx_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/datamatrix_writer.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

// libdmtx runs only behind ZBar, whose reads decide whether it runs at all.
#if QUORVEL_HAVE_LIBDMTX && QUORVEL_HAVE_ZBAR

namespace quorvel {
namespace {

using testing::AcceptanceHarness;
using testing::PipelineHarness;
using testing::Symbology;

// ZXing-C++ absent, so ZBar and libdmtx decide what a frame reads.
EngineFlags zbar_and_libdmtx() {
    EngineFlags f;
    f.ZBAR_AVAILABLE = true;
    f.ZBAR_SUPPORTS_PDF417 = true;
    f.LIBDMTX_AVAILABLE = true;
    return f;
}

FrameInput input_for(const cv::Mat& frame, const CodeTypeSwitches& code_types = {}) {
    FrameInput in;
    in.frame = frame;
    in.frame_count = 1;
    in.code_types = code_types;
    in.flags = zbar_and_libdmtx();
    return in;
}

// A frame with one Data Matrix per text, six to a row.
cv::Mat frame_with_data_matrices(const std::vector<std::string>& texts) {
    cv::Mat frame = testing::make_frame();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const cv::Point2f centre{200.f + 300.f * static_cast<float>(i % 6),
                                 300.f + 450.f * static_cast<float>(i / 6)};
        testing::place_symbol(frame, testing::render_symbol(Symbology::DataMatrix, texts[i], 6),
                              centre);
    }
    return frame;
}

TEST(LibdmtxAdapter, DataMatrixAloneIsReadAsDATA_MATRIXWithItsOutline) {
    // Off-centre and in the top half: a bottom-up row count would put the outline elsewhere.
    cv::Mat frame = testing::make_frame();
    const Polygon placed = testing::place_symbol(
        frame, testing::render_symbol(Symbology::DataMatrix, "QUORVEL-DM", 6), {420, 260});

    PipelineHarness h(zbar_and_libdmtx());
    h.scan(frame);

    ASSERT_EQ(h.sink.label_data(),
              (std::vector<std::pair<std::string, std::string>>{{"DATA_MATRIX", "QUORVEL-DM"}}));
    ASSERT_TRUE(h.sink.reads[0].polygon.has_value());
    const Polygon& outline = *h.sink.reads[0].polygon;
    ASSERT_EQ(outline.size(), 4u);
    EXPECT_LT(outline[0].x, outline[1].x);
    EXPECT_LT(outline[1].y, outline[2].y);
    for (const cv::Point2f& corner : outline) EXPECT_TRUE(testing::near_polygon(placed, corner, 4));
    // The outline covers the symbol, not a corner of it (placed includes the quiet zone).
    EXPECT_GT(outline[1].x - outline[0].x, 0.6 * (placed[1].x - placed[0].x));
    EXPECT_EQ(h.pipeline.judge.registry.history_size(), 1u);
}

TEST(LibdmtxAdapter, OriginalImageThatYieldsStopsTheSearch) {
    const EngineOutcome outcome = read_with_libdmtx(input_for(frame_with_data_matrices({"ONE"})));
    ASSERT_FALSE(outcome.failed) << outcome.failure;
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].pass, 0);
    EXPECT_EQ(outcome.results[0].data, "ONE");
}

TEST(LibdmtxAdapter, RepeatedTextsAreReadOnce) {
    struct Case {
        std::vector<std::string> texts;
        std::size_t raw;                 // what libdmtx found
        std::vector<std::string> reads;  // what was published, in libdmtx's order
    };
    const Case cases[] = {
        {{"SAME", "SAME"}, 2, {"SAME"}},
        {{"LEFT", "RIGHT"}, 2, {"LEFT", "RIGHT"}},
        // Texts are compared after invalid bytes are dropped.
        {{"\xff"
          "AB",
          "AB"},
         2,
         {"AB"}},
        {{"D1", "D2", "D3", "D4", "D5", "D6"}, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.size());
        const EngineOutcome outcome =
            read_with_libdmtx(input_for(frame_with_data_matrices(c.texts)));
        ASSERT_EQ(outcome.results.size(), c.raw);

        AcceptanceHarness h;
        const int published = h.accept(AdapterId::Libdmtx, outcome);
        std::vector<std::string> data;
        for (const PublishedRead& r : h.sink.reads) {
            data.push_back(r.data);
            EXPECT_EQ(r.label, "DATA_MATRIX");
        }
        EXPECT_EQ(published, static_cast<int>(data.size()));
        if (c.reads.empty()) {
            EXPECT_EQ(data.size(), c.raw);  // five distinct texts, whichever five libdmtx found
        } else {
            std::sort(data.begin(), data.end());
            std::vector<std::string> expected = c.reads;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(data, expected);
        }
    }
}

TEST(LibdmtxAdapter, DataIsBytesWithALength) {
    const std::string with_nul("A\0B", 3);
    const EngineOutcome outcome =
        read_with_libdmtx(input_for(frame_with_data_matrices({with_nul})));
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].data, with_nul);
}

// The hostile symbol of the worker tests is written by this writer: it must write symbols that
// libdmtx reads, at every size and in every corner pattern of the placement.
TEST(LibdmtxAdapter, ReadsWhatTheCodewordWriterWrites) {
    auto ascii = [](const std::string& text) {
        std::vector<std::uint8_t> codewords;
        for (char c : text) codewords.push_back(static_cast<std::uint8_t>(c + 1));
        return codewords;
    };
    std::vector<std::uint8_t> c40 = {230};  // latch to C40
    for (auto word : testing::c40_codewords(14, 15, 16)) c40.push_back(word);
    struct Case {
        std::vector<std::uint8_t> codewords;
        std::string text;
    };
    const Case cases[] = {
        {ascii("Q"), "Q"},                                                    // 10 x 10, padded
        {c40, "ABC"},                                                         // 10 x 10
        {ascii("QUORVEL"), "QUORVEL"},                                        // 14 x 14
        {ascii("Quorvel 16x16 ok"), "Quorvel 16x16 ok"},                      // 18 x 18
        {ascii(std::string(40, 'x') + "end"), std::string(40, 'x') + "end"},  // 26 x 26
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cv::Mat frame = testing::make_frame();
        testing::place_symbol(frame, testing::render_datamatrix_codewords(c.codewords), {600, 400});
        const EngineOutcome outcome = read_with_libdmtx(input_for(frame));
        ASSERT_EQ(outcome.results.size(), 1u);
        EXPECT_EQ(outcome.results[0].data, c.text);
    }
}

TEST(LibdmtxAdapter, SwitchedOffOrAbsentOrTinyImagesDecodeNothing) {
    const cv::Mat frame = frame_with_data_matrices({"QUORVEL-DM"});
    CodeTypeSwitches dm_off;
    dm_off.set("Data Matrix", false);
    EXPECT_TRUE(read_with_libdmtx(input_for(frame, dm_off)).results.empty());

    FrameInput absent = input_for(frame);
    absent.flags.LIBDMTX_AVAILABLE = false;
    EXPECT_TRUE(read_with_libdmtx(absent).results.empty());

    // libdmtx aborts the process on images of one or two pixels on a side.
    for (const cv::Size size :
         {cv::Size(1, 1), cv::Size(2, 2), cv::Size(640, 2), cv::Size(1, 480)}) {
        const EngineOutcome o =
            read_with_libdmtx(input_for(cv::Mat(size, CV_8UC3, cv::Scalar::all(0))));
        EXPECT_FALSE(o.failed);
        EXPECT_TRUE(o.results.empty());
    }

    PipelineHarness h(zbar_and_libdmtx());
    h.settings.code_types.set("Data Matrix", false);
    h.scan(frame);
    EXPECT_TRUE(h.sink.reads.empty());
}

TEST(LibdmtxAdapter, AZBarReadOfASwitchedOffSymbologyStillSkipsLibdmtx) {
    cv::Mat frame = frame_with_data_matrices({"QUORVEL-DM"});
    testing::place_symbol(frame, testing::render_symbol(Symbology::Code128, "OFF-128"),
                          {1200, 800});

    PipelineHarness h(zbar_and_libdmtx());
    h.settings.code_types.set("Code-128", false);
    h.scan(frame);
    EXPECT_TRUE(h.sink.reads.empty());

    // The same frame with Code-128 on: ZBar publishes it, and still libdmtx does not run.
    PipelineHarness on(zbar_and_libdmtx());
    on.scan(frame);
    EXPECT_EQ(on.sink.label_data(),
              (std::vector<std::pair<std::string, std::string>>{{"Code-128", "OFF-128"}}));
}

TEST(LibdmtxAdapter, AnEngineHalfThatThrowsLeavesTheLaterAdaptersReading) {
    PipelineHarness h(zbar_and_libdmtx());
    adapter_of(h.pipeline.adapters(), AdapterId::ZBar).read =
        [](const FrameInput&) -> EngineOutcome { throw std::runtime_error("ZBar failed"); };
    h.scan(frame_with_data_matrices({"AFTER-FAILURE"}));
    EXPECT_EQ(h.sink.label_data(),
              (std::vector<std::pair<std::string, std::string>>{{"DATA_MATRIX", "AFTER-FAILURE"}}));
}

TEST(LibdmtxAdapter, ProbeFindsTheLibrary) { EXPECT_TRUE(probe_libdmtx()); }

}  // namespace
}  // namespace quorvel

#endif  // QUORVEL_HAVE_LIBDMTX && QUORVEL_HAVE_ZBAR
