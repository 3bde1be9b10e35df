// One row per physical code: a QR Code that two engines read, each under its own label, in the
// real pipeline.
#include <gtest/gtest.h>

#include "decode/engine_flags.h"
#include "decode/preprocess.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"

namespace quorvel::testing {
namespace {

using LabelData = std::vector<std::pair<std::string, std::string>>;

LabelData rows_for_one_qr(bool one_row_per_code, bool allow_duplicate) {
    EngineFlags flags = probe_engines();
    PipelineHarness harness(flags);
    harness.settings.one_row_per_code = one_row_per_code;
    harness.settings.allow_duplicate = allow_duplicate;
    const cv::Mat frame = frame_with(Symbology::QRCode, "https://example.org/one", 6);
    for (int i = 0; i < 3; ++i) {
        harness.scan(frame);
        harness.clock.advance(0.1);
    }
    return harness.sink.label_data();
}

TEST(OneRowPerCodeTest, AQrReadByTwoEnginesIsOneRowOnlyWithTheSwitchOn) {
    const EngineFlags flags = probe_engines();
    if (!flags.ZBAR_AVAILABLE || !flags.ZXING_AVAILABLE) GTEST_SKIP() << "needs ZBar and ZXing-C++";
    const std::string data = "https://example.org/one";
    for (bool allow_duplicate : {false, true}) {
        EXPECT_EQ(rows_for_one_qr(false, allow_duplicate),
                  (LabelData{{"QRCode", data}, {"QR Code", data}}))
            << "switch off: one row per engine label, as before";
        EXPECT_EQ(rows_for_one_qr(true, allow_duplicate), (LabelData{{"QR Code", data}}))
            << "switch on: one row under the check button's name";
    }
}

// Engines spell some codes two ways: a UPC-A as 12 digits or as the EAN-13 of "0" and it, a
// UPC-E as 8 digits or written out, a Codabar with or without its start and stop characters.
// With the switch on each is one code and one row, whichever spelling came first.
TEST(OneRowPerCodeTest, ACodeSpeltTwoWaysByTwoEnginesIsOneRow) {
    const EngineFlags flags = probe_engines();
    if (!flags.ZBAR_AVAILABLE || !flags.ZXING_AVAILABLE) GTEST_SKIP() << "needs ZBar and ZXing-C++";
    const std::pair<Symbology, std::string> cases[] = {
        {Symbology::UPCA, "03600029145"},
        {Symbology::UPCE, "0123456"},
        {Symbology::Codabar, "A40156B"},
    };
    for (const auto& [symbology, data] : cases) {
        PipelineHarness harness(flags);
        harness.settings = Settings{};
        ASSERT_TRUE(harness.settings.one_row_per_code) << "on unless a settings file says otherwise";
        const cv::Mat frame = frame_with(symbology, data, 4);
        for (int i = 0; i < 4; ++i) {
            harness.scan(frame);
            harness.clock.advance(0.1);
        }
        EXPECT_EQ(harness.sink.reads.size(), 1u) << data;
    }
}

}  // namespace
}  // namespace quorvel::testing
