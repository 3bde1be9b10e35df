/*
 * Draws PDF417 symbols into frames and follows them from the decoder to what gets published. The
 * decoder is first driven alone on an RGB image, then through read_with_pdf417_decoder, whose
 * outcome accept_outcome hands to an AcceptanceHarness. The harness carries its registry, clock
 * and sink from one accept call to the next, so the tests on repeats must use one harness
 * throughout, and the order of their calls matters.
 */
#include "decode/pdf417_adapter.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <set>
#include <stdexcept>
#include <string>

#include "decode/pdf417_decoder.h"
#include "decode/zxing_adapter.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

namespace quorvel {
namespace {

using testing::AcceptanceHarness;
using testing::Symbology;
using LabelData = std::vector<std::pair<std::string, std::string>>;

const std::string TOP = "Quorvel PDF417 top", BOTTOM = "Quorvel PDF417 bottom";

// One above the other: side by side on the same rows, ZXing-C++ 1.4.0 finds only one of them.
cv::Mat frame_with_two_symbols() {
    cv::Mat frame = testing::make_frame();
    testing::place_symbol(frame, testing::render_symbol(Symbology::PDF417, TOP), {960, 300});
    testing::place_symbol(frame, testing::render_symbol(Symbology::PDF417, BOTTOM), {960, 800});
    return frame;
}

FrameInput input_for(cv::Mat frame) {
    FrameInput in;
    in.frame = std::move(frame);
    in.frame_count = 1;
    return in;
}

int accept_outcome(AcceptanceHarness& h, const EngineOutcome& outcome) {
    return h.accept(AdapterId::Pdf417Decoder, outcome);
}

TEST(Pdf417Decoder, FindsEverySymbolOfAnRgbImage) {
    EXPECT_TRUE(probe_pdf417_decoder());
    cv::Mat rgb;
    // The decoder takes RGB while the drawn frame is BGR, so the channels are swapped first.
    cv::cvtColor(frame_with_two_symbols(), rgb, cv::COLOR_BGR2RGB);
    Pdf417Decoder decoder(rgb);
    ASSERT_EQ(decoder.decode(), 2);
    // Both texts go into sets because the order in which the decoder returns them is left open.
    EXPECT_EQ((std::set<std::string>{decoder.text(0), decoder.text(1)}),
              (std::set<std::string>{TOP, BOTTOM}));
    // Two symbols make 0 and 1 the valid indices, so 2 is the first that throws.
    EXPECT_THROW(decoder.text(2), std::out_of_range);

    Pdf417Decoder nothing(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(255)));
    EXPECT_EQ(nothing.decode(), 0);
}

TEST(Pdf417Adapter, OnlyTheFirstSymbolInViewIsConsidered) {
    const EngineOutcome outcome = read_with_pdf417_decoder(input_for(frame_with_two_symbols()));
    ASSERT_EQ(outcome.results.size(), 1u);
    const std::string first = outcome.results[0].data;
    EXPECT_TRUE(first == TOP || first == BOTTOM) << first;
    EXPECT_FALSE(outcome.results[0].polygon.has_value());

    AcceptanceHarness h;
    EXPECT_EQ(accept_outcome(h, outcome), 1);
    EXPECT_EQ(h.sink.label_data(), (LabelData{{"PDF417", first}}));
    EXPECT_TRUE(h.registry.active_detections().empty());  // the decoder gives no position

    // The next frame: the first symbol is a repeat, and the second is never looked at.
    h.clock.advance(0.1);
    EXPECT_EQ(accept_outcome(h, read_with_pdf417_decoder(input_for(frame_with_two_symbols()))), 0);
    EXPECT_EQ(h.sink.reads.size(), 1u);
}

TEST(Pdf417Adapter, AnEmptyFirstTextOrNoSymbolPublishesNothing) {
    AcceptanceHarness h;
    EngineOutcome empty_text;
    // A result is present here but its text is empty; the EngineOutcome accepted next has no
    // result at all. Both must give 0.
    empty_text.results = {RawResult{"", "PDF417", std::nullopt, std::nullopt, 1}};
    EXPECT_EQ(accept_outcome(h, empty_text), 0);
    EXPECT_EQ(accept_outcome(h, EngineOutcome{}), 0);
    EXPECT_TRUE(
        read_with_pdf417_decoder(input_for(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar::all(255))))
            .results.empty());
    EXPECT_TRUE(h.sink.reads.empty());
}

TEST(Pdf417Adapter, APdf417ThatZxingPublishedInTheSameFrameIsARepeat) {
    const cv::Mat frame = testing::frame_with(Symbology::PDF417, TOP);
    AcceptanceHarness h;
    // ZXing's read must be accepted first: it returns 1 and leaves the text known to the harness,
    // so the same text from the other adapter returns 0.
    EXPECT_EQ(h.accept(AdapterId::ZXing, read_with_zxing(input_for(frame))), 1);
    EXPECT_EQ(accept_outcome(h, read_with_pdf417_decoder(input_for(frame))), 0);
    EXPECT_EQ(h.sink.label_data(), (LabelData{{"PDF417", TOP}}));
}

}  // namespace
}  // namespace quorvel
