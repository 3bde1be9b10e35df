// The tool's reader: a failed adapter costs one more read of the frame, not its reads, and what
// stays lost is reported.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scan/retrying_reader.h"

namespace quorvel::scan {
namespace {

// A successful outcome with a single result; failure stays empty unless a case fills it in.
EngineOutcome answer(const std::string& data) {
    EngineOutcome o;
    o.results.push_back(RawResult{data, "QRCODE", {}, {}, 0});
    o.read_count = 1;
    return o;
}

// Carries no results, so code that looks at an outcome must test failed before it takes the first
// result.
EngineOutcome failed(const std::string& why) { return EngineOutcome{{}, 0, true, why}; }

// Answers each read of a frame with the next scripted list.
struct ScriptedReader {
    // Pointers, so that the const call operator can advance the count and the test still sees it
    // after the reader has been handed over.
    std::vector<FrameReads>* script;
    int* calls;
    void operator()(const FrameInput&, const AdapterTable&, const ReadsEmitter& emit) const {
        // at() throws once the script is used up, so a read beyond the scripted ones cannot pass
        // unnoticed.
        for (const AdapterReads& r : script->at(static_cast<std::size_t>((*calls)++))) emit(r);
    }
};

TEST(RetryingReader, AFailedAdapterIsReadAgainAndOnlyWhatStaysLostIsReported) {
    struct Case {
        const char* what;
        std::vector<FrameReads> script;
        int reads_of_the_frame;
        std::vector<std::string> emitted;  // data or the failure, per adapter
        std::vector<std::string> reported;
    };
    const FrameReads good = {{AdapterId::ZXing, answer("zx")}, {AdapterId::ZBar, answer("zb")}};
    const FrameReads zbar_timed_out = {{AdapterId::ZXing, answer("zx")},
                                       {AdapterId::ZBar, failed("deadline missed")}};
    // Has both a result and a failure text while failed stays false: its script holds one list, so
    // a second read would run past the end.
    EngineOutcome cut = answer("zb");
    cut.failure = "engine gave 300 results, 44 cut";
    const std::vector<Case> cases = {
        {"all well: one read", {good}, 1, {"zx", "zb"}, {}},
        {"lost once: the second read stands", {zbar_timed_out, good}, 2, {"zx", "zb"}, {}},
        {"lost twice: reported",
         {zbar_timed_out, zbar_timed_out},
         2,
         {"zx", "deadline missed"},
         {"zbar: deadline missed"}},
        {"cut to fit: kept and reported",
         {{{AdapterId::ZBar, cut}}},
         1,
         {"zb"},
         {"zbar: engine gave 300 results, 44 cut"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the case is const and ScriptedReader takes a pointer to a mutable
        // script.
        std::vector<FrameReads> script = c.script;
        int calls = 0;
        std::vector<std::string> reported, emitted;
        const RetryingReader reader(ScriptedReader{&script, &calls},
                                    [&](AdapterId id, const std::string& why) {
                                        reported.push_back(std::string(adapter_name(id)) + ": " + why);
                                    });
        reader(FrameInput{}, AdapterTable{}, [&](const AdapterReads& r) {
            emitted.push_back(r.outcome.failed ? r.outcome.failure : r.outcome.results.at(0).data);
        });
        EXPECT_EQ(calls, c.reads_of_the_frame);
        // Order and repeats count: in "lost once" ZXing answers in both reads, yet "zx" may come
        // out only once, giving zx, zb.
        EXPECT_EQ(emitted, c.emitted);
        EXPECT_EQ(reported, c.reported);
    }
}

}  // namespace
}  // namespace quorvel::scan
