/*
 * Drives a ScanPipeline whose adapters are doubles, and checks which of them a frame calls, in
 * what order, and what reaches the sink. Each double logs its id and publishes reads named after
 * itself, so a test compares plain lists instead of decoding pictures. The doubles look up counts
 * and failures when they run, so a test sets these, and the code type switches, after building the
 * fixture and before stepping it. The last test builds its pipeline by hand, to see it before its
 * detectors exist.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "decode/scan_pipeline.h"
#include "fixtures/fake_detectors.h"
#include "fixtures/pipeline_harness.h"

namespace quorvel {
namespace {

using testing::FakeClock;
using testing::FakeDetectors;
using testing::RecordingSink;

// Sets the first five flags and leaves the sixth, which the region-stage cases set, at its
// default, so RG is in no expectation built on this.
EngineFlags all_engines() { return EngineFlags{true, true, true, true, true}; }

// A pipeline whose six adapters are doubles: each records its call and publishes one read
// "<adapter>" unless told otherwise.
struct DispatchFixture {
    FakeClock clock;
    RecordingSink sink;
    Publisher publisher{sink, CsvLog{}};
    Settings settings;
    // Stays below clock, publisher and settings: members are built in declaration order, and the
    // constructor is handed all three.
    ScanPipeline pipeline;
    std::vector<AdapterId> calls;
    // Read with operator[], so an adapter a test does not mention counts 0; the failure flags
    // below likewise default to false.
    std::map<AdapterId, int> raw_counts;
    std::map<AdapterId, bool> engine_throws, type_throws;
    // How many reads the sink held when each engine began; shows whether earlier adapters had
    // published by then.
    std::map<AdapterId, std::size_t> published_before_engine;

    explicit DispatchFixture(EngineFlags flags = all_engines(), bool barcode_detector = true)
        : pipeline(flags, settings, clock, publisher, [barcode_detector] {
              auto d = std::make_unique<FakeDetectors>();
              d->barcode_detector = barcode_detector;
              return d;
          }) {
        publisher.set_auto_save(false);
        for (AdapterId id : DISPATCH_ORDER) {
            // Both lambdas keep `this`, so a fixture must stay where it was built: no copying or
            // moving.
            adapter_of(pipeline.adapters(), id) = Adapter{
                [this, id](const FrameInput&) {
                    // Logged before the possible throw, so a failing engine still appears in
                    // calls.
                    calls.push_back(id);
                    published_before_engine[id] = sink.reads.size();
                    if (engine_throws[id]) throw std::runtime_error("engine failure");
                    EngineOutcome o;
                    // Independent of the reads published below: an adapter with a count of 0 still
                    // publishes two, so tests can steer the choice of adapters by count alone.
                    o.read_count = raw_counts[id];
                    return o;
                },
                [this, id](const EngineOutcome&, const ReadTyping& typing, std::vector<Read>& reads) {
                    // A type no switch governs: published as read.
                    const auto read = [&](std::string text) {
                        return Read{std::nullopt, "X", std::move(text), std::nullopt, typing.witness};
                    };
                    reads.push_back(read(std::string(adapter_name(id))));
                    // Thrown with the first read already in the vector, to show that a part result
                    // is dropped or kept; without the throw the adapter gives two reads.
                    if (type_throws[id]) throw std::runtime_error("typing failure");
                    reads.push_back(read(std::string(adapter_name(id)) + "-2"));
                }};
        }
        // Comes after the doubles are in place; until it is called, a frame reaches no engine.
        pipeline._initialize_detectors();
    }

    // Raises the frame count itself, as the caller of detect_codes. The doubles ignore the
    // picture, so a plain grey one will do.
    void step() {
        cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(128));
        ++pipeline.frame_count;
        pipeline.detect_codes(frame, cv::Mat());
    }

    std::vector<std::string> published() const {
        std::vector<std::string> out;
        for (const auto& r : sink.reads) out.push_back(r.data);
        return out;
    }
};

using Ids = std::vector<AdapterId>;
constexpr auto ZX = AdapterId::ZXing, ZB = AdapterId::ZBar, DM = AdapterId::Libdmtx,
               FB = AdapterId::OpenCvFallback, PD = AdapterId::Pdf417Decoder,
               OB = AdapterId::OpenCvBarcode, RG = AdapterId::Regions;

TEST(Dispatch, WhichAdaptersRun) {
    struct Case {
        const char* what;
        // Positional. In the cases below the first flag goes with ZB, the fourth with ZX, the
        // fifth with PD and the sixth with RG.
        EngineFlags flags;
        // Raw counts, not published reads. DM is expected only where ZB ran and both counts are 0:
        // with 0 and 3 it is skipped.
        int zxing_count, zbar_count;
        std::vector<std::string> switched_off;
        bool barcode_detector;
        Ids expected;
    };
    const Case cases[] = {
        {"nothing read: libdmtx runs", all_engines(), 0, 0, {}, true, {ZX, ZB, DM, PD, OB}},
        {"ZXing read something: no libdmtx", all_engines(), 1, 0, {}, true, {ZX, ZB, PD, OB}},
        {"ZBar read something (even if dropped): no libdmtx", all_engines(), 0, 3, {}, true,
         {ZX, ZB, PD, OB}},
        {"ZBar absent: the fallback instead, never libdmtx", {false, false, true, true, true}, 0, 0,
         {}, true, {ZX, FB, PD, OB}},
        {"no ZXing", {true, false, true, false, false}, 0, 0, {}, true, {ZB, DM, OB}},
        {"PDF417 off: no decoder, Aztec keeps the barcode adapter", all_engines(), 1, 0,
         {"PDF417"}, true, {ZX, ZB, OB}},
        {"PDF417 and Aztec off: no OpenCV barcode adapter", all_engines(), 1, 0,
         {"PDF417", "Aztec"}, true, {ZX, ZB}},
        {"no barcode detector", all_engines(), 1, 0, {}, false, {ZX, ZB, PD}},
        {"EAN/UPC all off: nothing the barcode detector can read", all_engines(), 1, 0,
         {"EAN-13", "EAN-8", "UPC-A", "UPC-E"}, true, {ZX, ZB, PD}},
        {"one EAN/UPC switch on keeps it", all_engines(), 1, 0, {"EAN-13", "EAN-8", "UPC-A"},
         true, {ZX, ZB, PD, OB}},
        {"every engine absent: OpenCV alone", EngineFlags{}, 0, 0, {}, true, {FB, OB}},
        {"the region stage last, whatever was read", {true, true, true, true, true, true}, 1, 0,
         {}, true, {ZX, ZB, PD, OB, RG}},
        {"no region stage without ZXing-C++, which it reads with",
         {true, false, true, false, true, true}, 0, 0, {}, true, {ZB, DM, PD, OB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each case, so calls and switches do not carry over.
        DispatchFixture f(c.flags, c.barcode_detector);
        f.raw_counts[ZX] = c.zxing_count;
        f.raw_counts[ZB] = c.zbar_count;
        // Changed after the pipeline was built, yet expected to count: the pipeline must look at
        // these settings when it steps.
        for (const auto& name : c.switched_off) f.settings.code_types.set(name, false);
        f.step();
        EXPECT_EQ(f.calls, c.expected);
    }
}

// A quick look reads with ZXing-C++ and OpenCV's barcode detector only.
TEST(Dispatch, AQuickLookCallsZxingAndTheBarcodeDetectorAndLeavesTheFrameCountAlone) {
    for (const bool zxing : {true, false}) {
        SCOPED_TRACE(zxing ? "ZXing-C++ present" : "ZXing-C++ absent");
        EngineFlags flags = all_engines();
        flags.ZXING_AVAILABLE = zxing;
        DispatchFixture f(flags);
        // Any value a reset or an increment would change; it must still be 14 at the end.
        f.pipeline.frame_count = 14;
        const cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(128));
        // Reading only hands over each adapter's reads; accept_quick_look is what publishes them.
        f.pipeline.read_quick_look(f.pipeline.make_quick_look(frame), [&](AdapterReads reads) {
            f.pipeline.accept_quick_look(reads, 1, 1);
        });
        EXPECT_EQ(f.calls, zxing ? (Ids{ZX, OB}) : Ids{OB});
        std::vector<std::string> expected = {"opencv-barcode", "opencv-barcode-2"};
        if (zxing) expected.insert(expected.begin(), {"zxing", "zxing-2"});
        EXPECT_EQ(f.published(), expected);
        EXPECT_EQ(f.pipeline.frame_count, 14);
    }
}

TEST(Dispatch, AFailingAdapterEndsOnlyItself) {
    // All raw counts stay 0, so libdmtx runs although ZBar has published a read.
    DispatchFixture f;
    f.engine_throws[ZX] = true;  // engine half fails: nothing of ZXing
    f.type_throws[ZB] = true;  // typing fails after its first read
    f.step();
    EXPECT_EQ(f.published(),
              (std::vector<std::string>{"zbar", "dmtx", "dmtx-2", "pdf417", "pdf417-2",
                                        "opencv-barcode", "opencv-barcode-2"}));
}

TEST(Dispatch, EachAdaptersReadsArePublishedBeforeTheNextEngineRuns) {
    DispatchFixture f;
    f.step();
    // Each adapter adds two reads, hence steps of two: ZBar's engine starts with ZXing's 2 in the
    // sink, libdmtx's with 4.
    EXPECT_EQ(f.published_before_engine,
              (std::map<AdapterId, std::size_t>{{ZX, 0}, {ZB, 2}, {DM, 4}, {PD, 6}, {OB, 8}}));
}

TEST(Dispatch, TheSplitStepPublishesWhatTheWholeStepDoes) {
    DispatchFixture whole, split;
    // The same failure on both sides, so the two ways must also agree on a failing engine.
    whole.engine_throws[ZB] = split.engine_throws[ZB] = true;
    whole.step();

    cv::Mat frame(120, 160, CV_8UC3, cv::Scalar::all(128));
    // The split way does not go through step(), so the count is raised here, before make_input
    // takes it into the input.
    ++split.pipeline.frame_count;
    const FrameInput input = split.pipeline.make_input(frame, cv::Mat());
    FrameReads emitted;
    split.pipeline.read_frame_streaming(input,
                                        [&](AdapterReads r) { emitted.push_back(std::move(r)); });
    EXPECT_TRUE(split.sink.reads.empty());  // the engine halves publish nothing
    EXPECT_EQ(split.calls, whole.calls);
    // Accepted in the order emitted, with the frame count the input was made with.
    for (const AdapterReads& r : emitted) split.pipeline.accept_reads(r, input.frame_count);
    EXPECT_EQ(split.published(), whole.published());
}

TEST(Dispatch, NothingBeforeTheDetectorsExistAndTheyAreCreatedOnce) {
    FakeClock clock;
    RecordingSink sink;
    Publisher publisher(sink, CsvLog{});
    Settings settings;
    int created = 0;
    ScanPipeline pipeline(all_engines(), settings, clock, publisher, [&] {
        ++created;
        return std::make_unique<FakeDetectors>();
    });
    int engine_calls = 0;
    // Only the engine half is replaced; no engine is expected to run, so the typing half is never
    // reached.
    for (AdapterId id : DISPATCH_ORDER)
        adapter_of(pipeline.adapters(), id).read = [&](const FrameInput&) {
            ++engine_calls;
            return EngineOutcome{};
        };
    cv::Mat frame(10, 10, CV_8UC3);
    pipeline.detect_codes(frame, cv::Mat());
    int emitted = 0;
    pipeline.read_frame_streaming(pipeline.make_input(frame, cv::Mat()),
                                  [&](AdapterReads) { ++emitted; });
    EXPECT_EQ(engine_calls, 0);
    EXPECT_EQ(emitted, 0);
    pipeline._initialize_detectors();
    EXPECT_TRUE(pipeline.detector_initialized());
    // Counts from construction on, so it covers the two frames tried above as well.
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(pipeline.has_barcode_detector());
}

}  // namespace
}  // namespace quorvel
