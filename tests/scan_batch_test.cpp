// The parts of a quorvel-scan run over many inputs that decide alone: which inputs a shard
// takes, what the progress line says, and which exit status wins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/exit_status.h"
#include "scan/progress_line.h"
#include "scan/shard.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::scan;

// Each row pairs a text with whether parse_shard returns a value, and a failing row prints its
// text. "7/12" is then parsed once more because its two numbers differ, so swapped fields would
// show.
TEST(ScanShards, OnlyKOfNWithOneBelowKAtMostNIsAShard) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1/1", true},   {"1/2", true},    {"2/2", true},   {"7/12", true},   {"0/2", false},
        {"3/2", false},  {"1/0", false},   {"0/0", false},  {"2", false},     {"1/", false},
        {"/2", false},   {"1/2/3", false}, {"-1/2", false}, {"1.0/2", false}, {" 1/2", false},
        {"1/2 ", false}, {"a/b", false},   {"", false}};
    for (const auto& [text, valid] : cases) EXPECT_EQ(parse_shard(text).has_value(), valid) << text;
    const auto shard = parse_shard("7/12");
    // ASSERT stops the test here, since the lines below dereference the optional.
    ASSERT_TRUE(shard);
    EXPECT_EQ(shard->number, 7u);
    EXPECT_EQ(shard->count, 12u);
}

// Whatever the number of inputs and shards: each input in exactly one shard, in list order.
TEST(ScanShards, TheShardsOfAListAreDisjointAndTogetherTheWholeList) {
    // Starting at no inputs and going up to four shards covers the empty list and lists shorter
    // than the shard count, where some shards get nothing.
    for (std::size_t inputs = 0; inputs <= 9; ++inputs) {
        std::vector<InputFile> list;
        for (std::size_t i = 0; i < inputs; ++i)
            list.push_back({"p" + std::to_string(i), InputKind::Image});
        for (std::size_t count = 1; count <= 4; ++count) {
            // Holds, for each input, the number of the shard that took it; empty means not taken
            // yet.
            std::vector<std::string> seen(inputs);
            for (std::size_t number = 1; number <= count; ++number) {
                std::string previous;
                for (const InputFile& input : inputs_of_shard(list, {number, count})) {
                    // The name carries the list index: "p7" gives 7.
                    const std::size_t i = std::stoul(input.path.string().substr(1));
                    // Inputs are dealt out in turn. With three shards, input 7 has 7 % 3 = 1 and
                    // so belongs to shard 2.
                    EXPECT_EQ(i % count, number - 1);
                    EXPECT_EQ(seen[i], "") << input.path << " in two shards";
                    seen[i] = std::to_string(number);
                    // Comparing names as text matches list order only while indices have one
                    // digit; "p10" would sort before "p9". The empty starting value sorts before
                    // every name.
                    EXPECT_LT(previous, input.path.string());  // in the list's order
                    previous = input.path.string();
                }
            }
            for (std::size_t i = 0; i < inputs; ++i)
                EXPECT_NE(seen[i], "") << "p" << i << " in no shard of " << count;
        }
    }
}

TEST(ScanProgress, TheLineSaysFilesCodesRateAndTimeLeft) {
    struct Case {
        std::size_t done, total, codes;
        double seconds;
        const char* text;
    };
    // The time left is the remaining files over the rate: 328 files at 2.4 a second take about
    // 136.7 s, shown as 2:17, and 99990 s gives 27:46:30. With no files left, that part is
    // dropped.
    const Case cases[] = {
        {0, 340, 0, 0.0, "0/340 files, 0 codes"},
        {0, 340, 0, 5.0, "0/340 files, 0 codes"},  // no rate before a file is done
        {1, 2, 1, 0.5, "1/2 files, 1 code, 2.0 files/s, 0:01 left"},
        {12, 340, 5, 5.0, "12/340 files, 5 codes, 2.4 files/s, 2:17 left"},
        {10, 100000, 3, 10.0, "10/100000 files, 3 codes, 1.0 files/s, 27:46:30 left"},
        {340, 340, 9, 170.0, "340/340 files, 9 codes, 2.0 files/s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progress_text(c.done, c.total, c.codes, c.seconds), c.text) << c.text;
}

TEST(ScanExitStatus, TheFirstThatAppliesInTheTableWins) {
    struct Case {
        RunFindings findings;
        int status;
    };
    // Builds findings from a run that read something, so a row names only what differs.
    const auto with = [](auto change) {
        RunFindings f;
        f.any_read = true;
        change(f);
        return f;
    };
    // Rows with several flags fix the precedence: lost reads (3) beat an unreadable input (1),
    // which beats waiting reads (5) and no read (4).
    const Case cases[] = {
        {with([](RunFindings&) {}), 0},
        {with([](RunFindings& f) { f.any_read = false; }), 4},
        {with([](RunFindings& f) { f.any_read = false, f.no_code_ok = true; }), 0},
        {with([](RunFindings& f) { f.reads_wait = true; }), 5},
        {with([](RunFindings& f) { f.unreadable = f.reads_wait = true, f.any_read = false; }), 1},
        {with([](RunFindings& f) { f.reads_lost = f.unreadable = f.reads_wait = true; }), 3},
        {with([](RunFindings& f) { f.reads_lost = true, f.any_read = false; }), 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(exit_status(cases[i].findings), cases[i].status) << "case " << i;
}

}  // namespace
}  // namespace quorvel::testing
