// Codes the whole-frame reads miss for their pose, read by the region stage through the whole
// pipeline: Aztec and QR Code symbols photographed at a steep angle.
#include <gtest/gtest.h>

#include <array>
#include <opencv2/imgproc.hpp>
#include <set>
#include <string>

#include "decode/engine_flags.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

namespace quorvel {
namespace {

using testing::Symbology;

// `picture` pasted into a 1080p frame with its corners (clockwise from its top-left) at `to`.
cv::Mat frame_with(const cv::Mat& picture, const std::array<cv::Point2f, 4>& to) {
    cv::Mat frame = testing::make_frame();
    const float w = static_cast<float>(picture.cols), h = static_cast<float>(picture.rows);
    const std::array<cv::Point2f, 4> from = {cv::Point2f(0, 0), cv::Point2f(w, 0),
                                             cv::Point2f(w, h), cv::Point2f(0, h)};
    cv::Mat bgr, warped, mask;
    cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    const cv::Mat m = cv::getPerspectiveTransform(from.data(), to.data());
    cv::warpPerspective(bgr, warped, m, frame.size(), cv::INTER_AREA);
    cv::warpPerspective(cv::Mat(picture.size(), CV_8UC1, cv::Scalar(255)), mask, m, frame.size(),
                        cv::INTER_NEAREST);
    warped.copyTo(frame, mask);
    return frame;
}

// The texts the pipeline published over a burst of three frames.
std::set<std::string> published(const cv::Mat& frame) {
    testing::PipelineHarness h(probe_engines());
    for (int i = 0; i < 3; ++i) h.scan(frame);
    std::set<std::string> texts;
    for (const auto& r : h.sink.reads) texts.insert(r.data);
    return texts;
}

// Seen from 45 to 60° off its face by a camera close by: the far edge half to three quarters as
// wide as the near one and the symbol squeezed across the tilt; some also turned. None of these
// is read by the engines over the whole frame.
struct Tilted {
    const char* what;
    Symbology symbology;
    std::string text;
    int module_px;
    std::array<cv::Point2f, 4> corners;
};

TEST(TiltedSymbols, AztecAndQrCodesSeenSteeplyAreReadAndTargetsAreNot) {
    const Tilted cases[] = {
        {"compact Aztec leaning back",
         Symbology::Aztec,
         "TILT 45 COMPACT",
         7,
         {{{820, 380}, {1060, 390}, {1150, 640}, {740, 630}}}},
        {"compact Aztec leaning back steeply",
         Symbology::Aztec,
         "TILT 60 COMPACT",
         7,
         {{{820, 400}, {1000, 400}, {1150, 600}, {700, 600}}}},
        {"full-range Aztec leaning sideways and turned",
         Symbology::Aztec,
         "A full-range Aztec symbol seen from the side, turned as well: 0123456789",
         6,
         {{{600, 300}, {980, 420}, {990, 700}, {580, 860}}}},
        {"QR Code leaning back steeply",
         Symbology::QRCode,
         "https://example.org/tilted/qr/45",
         7,
         {{{1180, 450}, {1380, 450}, {1520, 650}, {1040, 650}}}},
        {"QR Code leaning sideways and turned",
         Symbology::QRCode,
         "QR seen at an angle, version 3 or so",
         6,
         {{{500, 300}, {700, 380}, {560, 700}, {200, 600}}}},
    };
    for (const Tilted& c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat symbol = testing::render_symbol(c.symbology, c.text, c.module_px);
        EXPECT_EQ(published(frame_with(symbol, c.corners)), std::set<std::string>{c.text});
    }

    // Nested squares like an Aztec's finder, at the same angle: nothing to read.
    cv::Mat target(260, 260, CV_8UC1, cv::Scalar(255));
    for (int r = 120; r > 0; r -= 20) {
        cv::rectangle(target, cv::Rect(130 - r, 130 - r, 2 * r, 2 * r), cv::Scalar(0), cv::FILLED);
        cv::rectangle(target, cv::Rect(140 - r, 140 - r, 2 * r - 20, 2 * r - 20), cv::Scalar(255),
                      cv::FILLED);
    }
    EXPECT_TRUE(
        published(frame_with(target, {{{820, 380}, {1060, 390}, {1150, 640}, {740, 630}}})).empty());
}

}  // namespace
}  // namespace quorvel
