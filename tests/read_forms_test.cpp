#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <string>

#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"
#include "fixtures/temp_dir.h"
#include "results/code39_full_ascii.h"
#include "results/publication.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

TEST(Code39FullAscii, PairsDecodeAndUndefinedPairsLeaveTheTextAsRead) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"L+O+T-7+A/O+B", "Lot-7a/b"},
        {"$M$J", "\r\n"},
        {"%U%V%W%A%F%K%P%Z", "\0@`\x1b;[{\x7f"s},
        {"/A/L/O/Z", "!,/:"},
        {"PLAIN 39-$", std::nullopt},  // a lone shift character at the end
        {"ABC", "ABC"},
        {"A+1", std::nullopt},  // a shift before a digit
        {"/P", std::nullopt},   // a pair Full ASCII leaves undefined
        {"50%", std::nullopt},
    };
    for (const auto& [raw, decoded] : cases)
        EXPECT_EQ(decode_code39_full_ascii(raw), decoded) << raw;
}

TEST(Code39FullAscii, PublishedDataAndLogAreDecodedForCode39OnlyWhileSwitchedOn) {
    testing::TempDir dir;
    testing::RecordingSink sink;
    Publisher publisher(sink, CsvLog(dir.path()));
    const TimePoint t = std::chrono::system_clock::now();

    // The symbology decides, whatever the label its engine logs it under.
    publisher._push_result(t, "L+O+T", "Code39", Symbology::Code39);
    publisher.forms().set_code39_full_ascii(true);
    publisher._push_result(t, "L+O+T", "CODE39", Symbology::Code39);
    publisher._push_result(t, "L+O+T", "QRCode", Symbology::QRCode);
    publisher._push_result(t, "50%", "Code-39", Symbology::Code39);

    ASSERT_EQ(sink.reads.size(), 4u);
    EXPECT_EQ(sink.reads[0].data, "L+O+T");
    EXPECT_EQ(sink.reads[1].data, "Lot");
    EXPECT_EQ(sink.reads[1].shown, "Lot");
    EXPECT_EQ(sink.reads[2].data, "L+O+T");
    EXPECT_EQ(sink.reads[3].data, "50%");
    const std::string log = testing::read_bytes(CsvLog(dir.path()).file_for(t));
    EXPECT_NE(log.find(",Lot,CODE39\r\n"), std::string::npos) << log;
    // The preview's outline, registered under the text as read, shows what was published.
    EXPECT_EQ(publisher.forms().shown_for("L+O+T"), "L+O+T");  // the last publication: QRCode
}

cv::Mat sample_frame(const std::string& name) {
    cv::Mat frame = testing::make_frame(1920, 1080);
    const cv::Mat symbol =
        cv::imread(std::string(QUORVEL_SOURCE_DIR) + "/samples/" + name, cv::IMREAD_GRAYSCALE);
    testing::place_symbol(frame, symbol, {960.f, 540.f});
    return frame;
}

// The engines mark GS1 only by the symbology identifier; a read carries it to publication.
TEST(Gs1Publication, Gs1ReadsShowTheirPlainFormAndKeepTheDataAsRead) {
    testing::PipelineHarness h(EngineFlags{true, true, true, true, true});
    h.scan(sample_frame("gs1-128.png"));
    // Digits that would pass for GS1, in a plain Code-128 (another spot: not a rival read).
    h.scan(testing::frame_with(testing::Symbology::Code128, "0109501101530003", 4, {400, 200}));
    bool gs1_seen = false, plain_seen = false;
    for (const PublishedRead& r : h.sink.reads) {
        if (r.data == "0109501101530003172612311012345") {
            gs1_seen = true;
            EXPECT_TRUE(r.gs1) << r.label;
            EXPECT_EQ(r.shown, "(01)09501101530003(17)261231(10)12345");
        } else if (r.data == "0109501101530003") {
            plain_seen = true;
            EXPECT_FALSE(r.gs1) << r.label;
            EXPECT_EQ(r.shown, r.data);
        }
    }
    EXPECT_TRUE(gs1_seen && plain_seen) << ::testing::PrintToString(h.sink.label_data());
    EXPECT_EQ(h.publisher.forms().shown_for("0109501101530003172612311012345"),
              "(01)09501101530003(17)261231(10)12345");
}

TEST(Gs1Publication, InvalidGs1IsShownAsRead) {
    testing::RecordingSink sink;
    Publisher publisher(sink, CsvLog{});
    publisher.set_auto_save(false);
    RawResult raw;
    raw.data = "0109501101530004";  // wrong check digit
    raw.symbology_id = "]d2";
    publisher.forms().note_engine_reads({raw});
    publisher._push_result(std::chrono::system_clock::now(), raw.data, "DataMatrix", Symbology::DataMatrix);
    ASSERT_EQ(sink.reads.size(), 1u);
    EXPECT_TRUE(sink.reads[0].gs1);
    EXPECT_EQ(sink.reads[0].shown, raw.data);
}

}  // namespace
}  // namespace quorvel
