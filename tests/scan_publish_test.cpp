// quorvel-scan --publish as a user runs it: with the broker away the reads wait in the outbox
// and the run ends with status 5; the next run sends them first, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <QPushButton>
#include <nlohmann/json.hpp>

#include "fixtures/mosquitto_broker.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"
#include "window_rig.h"

namespace quorvel::testing {
namespace {

using ::testing::HasSubstr;

// The macro must expand to a quoted string, because the compiler joins it to the literal that
// follows.
const std::string SCAN_TOOL = QUORVEL_BINARY_DIR "/quorvel-scan";
const std::string SAMPLES = QUORVEL_SOURCE_DIR "/samples";

// Keeps the first message of each id, in order of arrival, so a message delivered again does not
// count twice. Equal texts under different ids both stay.
std::vector<std::string> texts_in_order(const TopicRecorder& receiver) {
    std::vector<std::string> texts;
    std::set<std::string> seen;
    for (const std::string& message : receiver.messages()) {
        const auto json = nlohmann::json::parse(message);
        if (seen.insert(json["id"].get<std::string>()).second)
            texts.push_back(json["text"].get<std::string>());
    }
    return texts;
}

// The data column of the tool's lines, in order.
std::vector<std::string> printed_texts(const std::string& out) {
    // The tool writes a tab inside the data as an escape, so the last real tab on a line is the
    // one before the data.
    std::vector<std::string> texts;
    for (const std::string& line : split_lines(out))
        texts.push_back(line.substr(line.rfind('\t') + 1));
    return texts;
}

TEST(ScanPublish, ReadsWaitInTheOutboxWithStatusFiveAndTheNextRunSendsThemFirst) {
    qt_application();
    TempDir dir;
    // Constructed but not started, so the first run has a port to aim at and no broker behind it.
    MosquittoBroker broker(dir / "broker");
    const std::string outbox = (dir / "outbox.sqlite").string();
    // Both runs share these arguments; the same outbox path is what lets the second run find the
    // first one's reads.
    const std::vector<std::string> publish = {
        "--publish",          "mqtt://127.0.0.1:" + std::to_string(broker.port()),
        "--station",          "desk-1",
        "--outbox",           outbox,
        "--publish-wait",     "1",
        "--one-row-per-code", "--in-process"};

    // Every sample picture holds one code.
    std::size_t samples = 0;
    // The comparison adds 1 for a picture and 0 for other files, such as the text sidecars.
    for (const auto& entry : std::filesystem::directory_iterator(SAMPLES))
        samples += entry.path().extension() == ".png";
    std::vector<std::string> args = publish;
    args.push_back(SAMPLES);
    const ProgramRun away = run_program(SCAN_TOOL, args);
    EXPECT_EQ(away.exit_status, 5) << away.err;
    EXPECT_THAT(away.err,
                HasSubstr(std::to_string(samples) + " reads wait in the outbox " + outbox +
                          " and will be sent first by the next run (送信先に接続できません"));
    const std::vector<std::string> first_run = printed_texts(away.out);
    ASSERT_EQ(first_run.size(), samples) << away.out;

    ASSERT_TRUE(broker.start()) << broker.problem();
    // Subscribed after the broker starts and before the second run, so the recorder is listening
    // when the waiting reads are sent.
    TopicRecorder receiver(broker.port(), "quorvel/desk-1/reads");
    args = publish;
    args.push_back(SAMPLES + "/qr-code.png");
    const ProgramRun back = run_program(SCAN_TOOL, args);
    EXPECT_EQ(back.exit_status, 0) << back.err;
    EXPECT_EQ(back.err, "");
    // The waiting reads come first, then the new one. The QR sample was in both runs, so its text
    // is expected twice.
    std::vector<std::string> expected = first_run;
    expected.push_back(printed_texts(back.out).at(0));
    // Messages arrive on their own time, so the test waits for the full count before comparing
    // order.
    ASSERT_TRUE(wait_until([&] { return texts_in_order(receiver).size() == samples + 1; }));
    EXPECT_EQ(texts_in_order(receiver), expected);
}

TEST(ScanPublish, AnAddressThatCannotBeUsedIsAUsageError) {
    // The outbox path is unusable too, yet the error expected is the one about the address.
    const ProgramRun run = run_program(
        SCAN_TOOL, {"--publish", "ftp://x", "--outbox", "/nonexistent/o.sqlite", SAMPLES});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_THAT(
        run.err,
        HasSubstr("--publish: 送信先は mqtt://、mqtts://、http:// か https:// で始めてください"));
}

}  // namespace
}  // namespace quorvel::testing
