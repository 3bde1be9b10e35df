/*
 * Checks the frame reader that runs barcode engines in separate worker processes, from the bytes
 * of one message up to whole pipelines. The first tests stay in this process: they encode and
 * decode answers and work out restart delays and deadlines. The later ones mostly start real
 * workers from WORKER, render their reads as text with describe, and compare that text with what
 * read_frame gives in this process for the same input. Tests that inject faults call allow_faults
 * before their reader starts a worker, because the variable reaches a worker through the
 * environment it inherits. Leaks and process ends are judged from /proc, so these tests need
 * Linux.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decode/dispatch.h"
#include "decode/engine_flags.h"
#include "decode/preprocess.h"
#include "fixtures/datamatrix_writer.h"
#include "fixtures/pipeline_harness.h"
#include "fixtures/symbols.h"
#include "workers/wire_bytes.h"
#include "workers/wire_format.h"
#include "workers/worker_frame_reader.h"
#include "workers/worker_service.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::Symbology;

// QUORVEL_BINARY_DIR is fixed when the test is compiled, so the worker program is looked for in
// that build tree whatever the current directory is.
const std::filesystem::path WORKER =
    std::filesystem::path(QUORVEL_BINARY_DIR) / WORKER_PROGRAM_NAME;

// Engine calls on 1080p frames take seconds on a loaded machine: tests that are not about the
// deadline give every call plenty of time.
constexpr auto GENEROUS_DEADLINE = 60s;

// Common base for tests that start workers; a test then narrows just the fields it is about. The
// zero first delay lets the frame right after a failure be served by a new worker without a sleep,
// which the restart counts below rely on.
WorkerPolicy test_policy() {
    WorkerPolicy policy;
    policy.call_deadline = GENEROUS_DEADLINE;
    policy.stall_deadline = GENEROUS_DEADLINE;
    policy.first_backoff = 0ms;
    return policy;
}

// Workers honour injected faults only with this in their environment, which they inherit.
void allow_faults() { ::setenv(WORKER_FAULTS_VARIABLE, "1", 1); }

// Two results compare equal in these tests when this text is equal, so a new RawResult field has
// to be added here to be checked. A missing type code prints as -1 and a missing polygon prints no
// points. Payloads are streamed by length, so an embedded NUL does not cut them.
std::string describe(const RawResult& r) {
    std::ostringstream out;
    out << '[' << r.type_name << '|' << r.data << "|code=" << (r.type_code ? *r.type_code : -1)
        << "|pass=" << r.pass << "|engine=" << engine_name(r.engine)
        << "|evidence=" << r.evidence_only << "|quiet=" << r.quiet_zone << "|poly=";
    if (r.polygon)
        for (const auto& p : *r.polygon) out << '(' << p.x << ',' << p.y << ')';
    out << ']';
    return out.str();
}

// A readable and exact picture of a frame's reads, so a mismatch shows where.
std::string describe(const FrameReads& reads) {
    // Adapters are written one per line in the order they were emitted, so two frames with the
    // same reads in a different order do not match.
    std::ostringstream out;
    for (const AdapterReads& a : reads) {
        out << adapter_name(a.adapter) << " failed=" << a.outcome.failed
            << " count=" << a.outcome.read_count << " failure=" << a.outcome.failure;
        for (const RawResult& r : a.outcome.results) out << ' ' << describe(r);
        out << '\n';
    }
    return out.str();
}

// The pointer points into reads and is good for as long as that vector lives unchanged. nullptr
// means the adapter has no entry for this frame, which is different from an entry marked failed.
const EngineOutcome* outcome_of(const FrameReads& reads, AdapterId id) {
    for (const AdapterReads& a : reads)
        if (a.adapter == id) return &a.outcome;
    return nullptr;
}

FrameInput input_for(const cv::Mat& frame, const cv::Mat& processed, const EngineFlags& flags,
                     long long frame_count, bool barcode_detector = true) {
    // The fields are filled by position, so this line follows the order of FrameInput's members.
    // The code type switches stay at their defaults, and a caller that wants another mode sets it
    // on the returned value.
    return FrameInput{frame, processed, frame_count, CodeTypeSwitches{}, flags, barcode_detector, {}};
}

// The iterator holds a descriptor on the directory while it walks, and that one is listed too. The
// count is therefore one high in the same way on each call, which cancels out when two counts are
// compared.
std::size_t open_descriptors() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

// A zombie has ended but has not been waited for by its parent. Counting it apart from the living
// tells a worker that was not reaped from one that was not ended.
struct Children {
    int alive = 0;
    int zombies = 0;
};

// Processes whose parent is this one, from /proc.
Children children() {
    Children c;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Process directories in /proc have purely numeric names; the other entries there are not
        // processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process can end between the directory listing and this read. Its stat is then gone or
        // unreadable, and it is simply not counted.
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid != self) continue;
        (state == "Z" ? c.zombies : c.alive) += 1;
    }
    return c;
}

// Whether the process ends (dies, or waits to be reaped) within `limit`: a crowded machine may
// take a while to run it to its end.
bool ends_within(long process_id, std::chrono::milliseconds limit) {
    // The steady clock keeps the limit right if the system time is changed meanwhile. The loop
    // tests at its end, so the process is looked at once even with a limit of zero.
    const auto until = std::chrono::steady_clock::now() + limit;
    const std::filesystem::path stat = "/proc/" + std::to_string(process_id) + "/stat";
    do {
        std::ifstream in(stat);
        std::string line;
        // No readable stat means the process has ended and been reaped. An id of 0, which
        // worker_id gives for a family without a worker, has no /proc entry and also counts as
        // ended.
        if (!std::getline(in, line)) return true;
        // A zombie has finished running, although its entry stays until the parent waits for it.
        // Without this test, a worker the reader has not reaped yet would seem alive until the
        // limit.
        if (line.substr(line.rfind(')') + 2, 1) == "Z") return true;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// ---------------------------------------------------------------------------------------------
// What a worker sends is never trusted.

std::string body_of(const std::string& message) { return message.substr(MESSAGE_HEADER_BYTES); }

// Sends one answer through encode_answer, strips the header with body_of as the decoder takes the
// body alone, and compares field by field. Between them the three results cover a polygon and no
// polygon, a type code and none, two named engines, and the two trailing booleans set one at a
// time, so swapping those two would show.
TEST(WorkerWire, AnswersSurviveTheTripByteForByte) {
    WorkerAnswer answer{42, {}};
    answer.outcome.read_count = 3;
    answer.outcome.failure = "stopped after pass 2";
    // The length is given because a std::string made from a plain literal would end at the NUL and
    // hold one byte instead of 14. The 0xff byte is not valid UTF-8, so a codec that treated
    // payloads as text would show up here.
    answer.outcome.results.push_back(RawResult{std::string("a\0b\xff<a href='x'>", 14), "QRCode",
                                               std::nullopt, Polygon{{1.5f, 2.f}, {3.f, 4.25f}},
                                               2});
    answer.outcome.results.push_back(
        RawResult{"", "I25", 25, std::nullopt, 0, Engine::ZBar, false, true});
    answer.outcome.results.push_back(RawResult{"4901234567894", "EAN13", std::nullopt,
                                               std::nullopt, 0, Engine::ZXing, true, false});
    std::string error;
    const auto message = decode_worker_message(body_of(encode_answer(answer)), error);
    ASSERT_TRUE(message && message->answer) << error;
    const WorkerAnswer& back = *message->answer;
    EXPECT_EQ(back.sequence, 42u);
    EXPECT_EQ(back.outcome.read_count, 3);
    EXPECT_FALSE(back.outcome.failed);
    EXPECT_EQ(back.outcome.failure, answer.outcome.failure);
    // Stops the test on a wrong count, since the loop below indexes three results.
    ASSERT_EQ(back.outcome.results.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(describe(back.outcome.results[i]), describe(answer.outcome.results[i]));
    EXPECT_EQ(back.outcome.results[0].data.size(), 14u);
}

// Bodies are put together by hand with ByteWriter, as they hold lengths and counts that do not
// agree with the data or are far too large. The fields run: kind 2, sequence 7, the failed flag,
// the failure text, the read count, the result count, then the results. A change to that layout
// has to be repeated in these builders.
TEST(WorkerWire, HostileAnswersAreRejected) {
    // The start of an answer carrying one result, up to the result's payload length.
    const auto one_result_up_to_payload = [] {
        ByteWriter w;
        w.put(std::uint8_t{2});
        w.put(std::uint64_t{7});
        w.put(std::uint8_t{0});
        w.put_bytes("");
        w.put(std::int32_t{1});
        w.put(std::uint32_t{1});
        return w;
    };
    // The writer is taken by value, so what is appended here does not reach the caller's w. The
    // points are really written, not just claimed: 100000 points are followed by 100000 pairs of
    // floats.
    const auto after_payload = [](ByteWriter w, std::string_view type_name, std::uint32_t points) {
        w.put_bytes(type_name);
        w.put(std::uint8_t{0});
        w.put(std::int32_t{0});
        w.put(std::uint8_t{1});
        w.put(points);
        for (std::uint32_t i = 0; i < points; ++i) {
            w.put(1.f);
            w.put(1.f);
        }
        w.put(std::int32_t{0});
        return w.bytes();
    };
    struct Case {
        const char* what;
        std::string body;
    };
    std::vector<Case> cases;
    {
        ByteWriter w = one_result_up_to_payload();
        w.put(std::uint32_t{1024 * 1024});           // a 1 MiB payload claimed...
        w.bytes() += std::string(1024 * 1024, 'A');  // ...and sent
        cases.push_back({"1 MiB payload", after_payload(w, "QRCode", 4)});
    }
    {
        ByteWriter w = one_result_up_to_payload();
        // 1000 bytes are claimed and five follow, so the length has to be held against what is
        // left of the body before anything is copied.
        w.put(std::uint32_t{1000});
        w.bytes() += "short";
        cases.push_back({"payload length past the end", w.bytes()});
    }
    {
        ByteWriter w = one_result_up_to_payload();
        w.put_bytes("x");
        cases.push_back({"type name too long", after_payload(w, std::string(200, 'T'), 4)});
    }
    {
        ByteWriter w = one_result_up_to_payload();
        w.put_bytes("x");
        cases.push_back({"polygon too long", after_payload(w, "QRCode", 100000)});
    }
    {
        ByteWriter w;
        w.put(std::uint8_t{2});
        w.put(std::uint64_t{7});
        w.put(std::uint8_t{0});
        w.put_bytes("");
        w.put(std::int32_t{0});
        // This count fits an unsigned 32-bit field but is above 2147483647, the largest signed
        // one. No result follows it, so storage reserved from the count alone would be huge and
        // for nothing.
        w.put(std::uint32_t{4000000000u});
        cases.push_back({"result count far too large", w.bytes()});
    }
    {
        ByteWriter w;
        w.put(std::uint8_t{2});
        w.put(std::uint64_t{7});
        w.put(std::uint8_t{0});
        // Just the length is written, with no text behind it.
        w.put(std::uint32_t{5000000});
        cases.push_back({"failure text too long", w.bytes()});
    }
    {
        ByteWriter w;
        w.put(std::uint8_t{2});
        w.put(std::uint64_t{7});
        // A flag is one byte holding 0 or 1; 9 has to be turned away rather than read as true.
        w.put(std::uint8_t{9});
        cases.push_back({"not a boolean", w.bytes()});
    }
    // Starts from a real encoded answer and changes one thing at a time. Together the first two
    // cases say that a body must be used up exactly: one byte less and one byte more are both
    // refused.
    std::string valid = body_of(encode_answer({7, {}}));
    cases.push_back({"answer cut short", valid.substr(0, valid.size() - 1)});
    cases.push_back({"trailing bytes", valid + "x"});
    cases.push_back({"unknown kind", std::string(1, '\x09') + valid.substr(1)});
    cases.push_back({"empty", ""});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // A refusal has two parts: no message comes back, and error says why. The string is new
        // for each case, so a text left by an earlier one cannot satisfy the second check.
        EXPECT_FALSE(decode_worker_message(c.body, error));
        EXPECT_FALSE(error.empty());
    }
}

// Checks bounded_outcome, which trims an outcome to the wire's limits before it is encoded. A
// result over the payload limit is dropped whole, not shortened, and the results after it are
// still kept. The trimming is told in the failure text but does not mark the outcome as failed.
TEST(WorkerWire, AnHonestWorkerKeepsWhatFitsAndSaysWhatWasCut) {
    // Exactly MAX_PAYLOAD_BYTES is still allowed and one byte more is not, so the pair pins the
    // limit from both sides.
    const RawResult fits{std::string(MAX_PAYLOAD_BYTES, 'x'), "QRCode", {}, {}, 0};
    const RawResult too_big{std::string(MAX_PAYLOAD_BYTES + 1, 'x'), "QRCode", {}, {}, 0};
    struct Case {
        const char* what;
        std::vector<RawResult> results;
        std::size_t kept;
        const char* says;  // in the failure text; "" for nothing cut
    };
    // In the last case MAX_RESULTS + 9 is 265 results: 256 are kept and the text reports the 9
    // after them.
    const Case cases[] = {
        {"everything fits", {fits, fits}, 2, ""},
        {"one payload too big", {fits, too_big, fits}, 2, "1 too big"},
        {"more results than the wire takes", std::vector<RawResult>(MAX_RESULTS + 9, fits),
         MAX_RESULTS, "9 past the first 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count of what the engine read is not lowered by the trimming: with three results of
        // which one is too big, two are kept and read_count stays 3.
        const int read_count = static_cast<int>(c.results.size());
        const EngineOutcome bounded = bounded_outcome({c.results, read_count, false, ""});
        EXPECT_FALSE(bounded.failed);
        ASSERT_EQ(bounded.results.size(), c.kept);
        for (const RawResult& r : bounded.results) EXPECT_EQ(r.data, fits.data);
        EXPECT_EQ(bounded.read_count, read_count);
        // Tests the first character, so a case without expected text takes the other branch and
        // requires that nothing was reported.
        if (*c.says)
            EXPECT_NE(bounded.failure.find(c.says), std::string::npos) << bounded.failure;
        else
            EXPECT_TRUE(bounded.failure.empty());
        // What is kept always passes the wire.
        std::string error;
        EXPECT_TRUE(decode_worker_message(body_of(encode_answer({1, bounded})), error)) << error;
    }
}

// The delay doubles with each failure in a row: 100 ms for the first, then 200, 400 and 800. The
// fifth would be 1600 ms and is held at 1000. The fortieth would be 100 ms times 2 to the 39th,
// far beyond 32 bits, so the cap has to hold without the doubling overflowing.
TEST(WorkerRestart, BackOffGrowsToItsCap) {
    WorkerPolicy policy;
    policy.first_backoff = 100ms;
    policy.max_backoff = 1000ms;
    const std::pair<int, std::chrono::milliseconds> cases[] = {
        {1, 100ms}, {2, 200ms}, {3, 400ms}, {4, 800ms}, {5, 1000ms}, {40, 1000ms}};
    for (const auto& [failures, delay] : cases)
        EXPECT_EQ(restart_delay(failures, policy), delay) << failures;
}

// The deadline scales with the pixel count relative to 1080p and does not go below the base. 2560
// x 1440 has 1.777... times the pixels, and 2000 ms times that is 3555.5, cut to 3555. 4K has four
// times the pixels and gets 8000 ms, 8K has sixteen times and gets 32000. Pixels times
// milliseconds passes 32 bits at 8K, so the product needs a wider type.
TEST(WorkerDeadline, GrowsWithTheFramesPixelCount) {
    const WorkerPolicy policy;  // 2 s up to 1080p
    const std::pair<std::uint64_t, std::chrono::milliseconds> cases[] = {
        {0, 2000ms},           {640 * 360, 2000ms},   {1920 * 1080, 2000ms},
        {2560 * 1440, 3555ms}, {3840 * 2160, 8000ms}, {7680 * 4320, 32000ms}};
    for (const auto& [pixels, deadline] : cases)
        EXPECT_EQ(call_deadline_for(pixels, policy), deadline) << pixels;
}

// ---------------------------------------------------------------------------------------------
// Real worker processes.

// Records the raw reads a pipeline's frame reader emits, frame by frame.
struct RecordingReader {
    FrameReader inner;
    // Not owned: the vector has to outlive the pipeline's use of this reader, and copies of the
    // reader record into the same vector.
    std::vector<FrameReads>* record;
    void operator()(const FrameInput& input, const AdapterTable& table,
                    const ReadsEmitter& emit) const {
        // A new entry is made before the inner reader runs, so a frame without any reads still has
        // its place and back() is the latest frame. The reference holds while that frame is being
        // read because nothing else is appended to the vector meanwhile.
        FrameReads& reads = record->emplace_back();
        inner(input, table, [&](AdapterReads r) {
            // The copy has to be taken first, since the next statement moves r on to the pipeline.
            reads.push_back(r);
            emit(std::move(r));
        });
    }
};

FrameReads read_all(WorkerFrameReader& reader, const FrameInput& input,
                    const AdapterTable& table = AdapterTable{}) {
    // std::ref makes collect_reads call the caller's reader, so its workers, start counts and
    // pending faults carry over from one frame to the next. The table can be left empty: the tests
    // that do so still get reads, because the engines run in the workers.
    return collect_reads(std::ref(reader), input, table);
}

// Shows the same scenes to two pipelines that differ in their frame reader, and compares them at
// two levels: the raw reads after each scene, and the published labels at the end. Both pipelines
// are built from the same probed flags, so an engine missing on this machine is missing on both
// sides.
TEST(Workers, ReadAndPublishWhatTheSingleProcessDoes) {
    const EngineFlags flags = probe_engines();
    struct Scene {
        const char* name;
        cv::Mat frame;
    };
    // In this order the libdmtx call is run ahead and dropped (QR Code), sent late and wanted
    // (no code), and so on: each frame follows whether the one before it read something.
    const Scene scenes[] = {
        {"QR Code", testing::frame_with(Symbology::QRCode, "https://example.com/q?id=7", 6)},
        {"no code", testing::make_frame()},
        {"EAN-13", testing::frame_with(Symbology::EAN13, "400638133393", 4)},
        {"Data Matrix", testing::frame_with(Symbology::DataMatrix, "QUORVEL-DM-0042", 8)},
        {"ITF", testing::frame_with(Symbology::ITF, "12345678901231", 4)},
        {"PDF417", testing::frame_with(Symbology::PDF417, "QUORVEL PDF417 TEST", 3)},
    };

    testing::PipelineHarness single(flags);
    testing::PipelineHarness workers(flags);
    WorkerPolicy policy = test_policy();
    // Replaces the policy's default schedule, so that whether libdmtx is sent early depends on the
    // scene before. The reads have to be the same either way.
    policy.libdmtx = LibdmtxSchedule::FollowPreviousFrame;
    WorkerFrameReader reader(policy, WORKER);
    std::vector<FrameReads> single_reads, worker_reads;
    single.pipeline.set_frame_reader(RecordingReader{read_frame, &single_reads});
    // The reader goes in by reference, so the pipeline uses the very object whose workers this
    // test owns.
    workers.pipeline.set_frame_reader(RecordingReader{std::ref(reader), &worker_reads});

    for (const Scene& s : scenes) {
        single.scan(s.frame);
        workers.scan(s.frame);
        SCOPED_TRACE(s.name);
        // Stops at the first scene that differs. Both sides carry state from frame to frame, so
        // later differences could just be its consequences.
        ASSERT_EQ(describe(worker_reads.back()), describe(single_reads.back()));
        for (const AdapterReads& a : worker_reads.back())
            EXPECT_FALSE(a.outcome.failed) << adapter_name(a.adapter) << ": " << a.outcome.failure;
    }
    EXPECT_EQ(workers.sink.label_data(), single.sink.label_data());
    // Two empty lists would be equal as well; this makes sure that something was published.
    EXPECT_FALSE(single.sink.reads.empty());
}

// Drives a pipeline as the window does: the engine halves on a stepper thread, each adapter's
// acceptance on this thread as soon as it is emitted.
void step_on_another_thread(ScanPipeline& pipeline, const cv::Mat& frame) {
    // This helper stands in for scan, so it has to advance the count itself, and before
    // make_input. The input and the number given to accept_reads below then belong to the same
    // frame.
    ++pipeline.frame_count;
    const FrameInput input = pipeline.make_input(frame, _preprocess_frame(frame));
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<AdapterReads> queue;
    bool done = false;
    // The thread works on this function's locals by reference, so the function must not return
    // before the join at its end.
    std::thread stepper([&] {
        pipeline.read_frame_streaming(input, [&](AdapterReads r) {
            const std::lock_guard lock(mutex);
            queue.push_back(std::move(r));
            changed.notify_one();
        });
        // done is set under the mutex the waiting thread tests it with. Otherwise the change could
        // fall between that thread's test and its sleep, and the wake-up would be lost.
        const std::lock_guard lock(mutex);
        done = true;
        changed.notify_one();
    });
    for (;;) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done || !queue.empty(); });
        // The wait also ends when done is set, but reads may still be queued then. Leaving on an
        // empty queue, not on done, lets those last reads be accepted first.
        if (queue.empty()) break;
        const AdapterReads reads = std::move(queue.front());
        queue.pop_front();
        // The lock is given up before acceptance, so the stepper can go on queueing reads while
        // this thread works on one.
        lock.unlock();
        pipeline.accept_reads(reads, input.frame_count);
    }
    stepper.join();
}

// Compares acceptance adapter by adapter, fed from another thread, with a plain scan on one
// thread. The middle frame has no codes and the third repeats the first, so the published lists
// also depend on what each pipeline does between and after repeats.
TEST(Workers, StreamingAcceptanceOnAnotherThreadPublishesTheOneThreadList) {
    const EngineFlags flags = probe_engines();
    cv::Mat several = testing::make_frame();
    testing::place_symbol(several, testing::render_symbol(Symbology::QRCode, "STREAM-QR-1", 6),
                          {400, 400});
    testing::place_symbol(several, testing::render_symbol(Symbology::EAN13, "400638133393", 4),
                          {1400, 350});
    testing::place_symbol(several, testing::render_symbol(Symbology::PDF417, "STREAM PDF417", 3),
                          {960, 800});
    // Repeats are published again, so every adapter that reads something shows in the list.
    testing::PipelineHarness single(flags);
    testing::PipelineHarness streaming(flags);
    single.settings.allow_duplicate = streaming.settings.allow_duplicate = true;
    WorkerFrameReader reader(test_policy(), WORKER);
    std::vector<FrameReads> single_reads, worker_reads;
    single.pipeline.set_frame_reader(RecordingReader{read_frame, &single_reads});
    streaming.pipeline.set_frame_reader(RecordingReader{std::ref(reader), &worker_reads});

    for (const cv::Mat& frame : {several, testing::make_frame(), several}) {
        single.scan(frame);
        step_on_another_thread(streaming.pipeline, frame);
        ASSERT_EQ(describe(worker_reads.back()), describe(single_reads.back()));
    }
    const auto adapters_with_reads =
        std::count_if(single_reads[0].begin(), single_reads[0].end(),
                      [](const AdapterReads& a) { return !a.outcome.results.empty(); });
    // Guards the test itself: the image carries a QR Code, an EAN-13 and a PDF417, and the order
    // of publication means little unless several adapters have something to publish.
    EXPECT_GE(adapters_with_reads, 3) << describe(single_reads[0]);
    EXPECT_EQ(streaming.sink.label_data(), single.sink.label_data());
    // The loop below indexes both lists with one counter, so the test stops here if the lengths
    // differ.
    ASSERT_EQ(streaming.sink.reads.size(), single.sink.reads.size());
    for (std::size_t i = 0; i < single.sink.reads.size(); ++i)
        EXPECT_EQ(streaming.sink.reads[i].polygon.has_value(),
                  single.sink.reads[i].polygon.has_value());
}

constexpr int HOSTILE_FRAME_WIDTH = 900, HOSTILE_FRAME_HEIGHT = 360;
constexpr int HOSTILE_ATTEMPTS = 10;
// A symbol 12 modules wide at 12 px each is 144 px across, not counting any margin, and fits the
// 360 px frame height when centred at 180.
constexpr int HOSTILE_MODULE_PX = 12;

// A 12 x 12 Data Matrix that aborts libdmtx 0.7.7: in C40, shift 2 then upper shift, then a
// shift-3 value whose character would lie above 127 before the upper shift is added
// ("PushOutputC40TextWord: Assertion 'value < 128'").
cv::Mat hostile_data_matrix() {
    // In Data Matrix, three C40 values are packed into two codewords. The latch and two such
    // triples make 1 + 2 + 2 = 5 codewords, which is the data capacity of a 12 x 12 symbol.
    std::vector<std::uint8_t> codewords = {230};  // latch to C40
    for (auto word : testing::c40_codewords(1, 30, 2))
        codewords.push_back(word);  // shift 2, upper shift, shift 3
    for (auto word : testing::c40_codewords(35, 0, 0)) codewords.push_back(word);  // 35 + 96 = 131
    return testing::render_datamatrix_codewords(codewords, HOSTILE_MODULE_PX);
}

// Follows one pipeline through a frame that aborts libdmtx and then a normal one. The abort must
// show as a failed libdmtx outcome, leave the later adapters' reads alone, and be over by the next
// frame. ZXing-C++ is switched off and ZBar is given nothing it reads, because a read by either
// would keep libdmtx from being asked.
TEST(Workers, AHostileDataMatrixCostsOnlyLibdmtxAndItsWorkerComesBack) {
    EngineFlags flags = probe_engines();
    if (!flags.ZBAR_AVAILABLE || !flags.LIBDMTX_AVAILABLE) GTEST_SKIP() << "needs ZBar and libdmtx";
    // ZXing-C++ reads this symbol itself, which would keep libdmtx from being asked.
    flags.ZXING_AVAILABLE = false;

    // A small frame with the symbol near libdmtx's first scan lines: libdmtx must reach it
    // within its own time limit, which a loaded machine shortens in processor time.
    cv::Mat attack = testing::make_frame(HOSTILE_FRAME_WIDTH, HOSTILE_FRAME_HEIGHT);
    testing::place_symbol(attack, hostile_data_matrix(),
                          {HOSTILE_FRAME_HEIGHT / 2.0f, HOSTILE_FRAME_HEIGHT / 2.0f});
    // Read by an adapter after libdmtx, and not by ZBar (which would keep libdmtx away).
    testing::place_symbol(attack, testing::render_symbol(Symbology::PDF417, "AFTER LIBDMTX", 3),
                          {HOSTILE_FRAME_WIDTH * 0.68f, HOSTILE_FRAME_HEIGHT / 2.0f});
    const cv::Mat normal = testing::frame_with(Symbology::DataMatrix, "NORMAL-DM-7", 8);

    testing::PipelineHarness h(flags);
    WorkerFrameReader reader(test_policy(), WORKER);
    std::vector<FrameReads> reads;
    h.pipeline.set_frame_reader(RecordingReader{std::ref(reader), &reads});

    // Should libdmtx's time still run out first, the frame is simply shown again, as a camera
    // would: the crash, not its timing, is what is tested.
    const auto libdmtx_failed = [&] {
        const EngineOutcome* dmtx = outcome_of(reads.back(), AdapterId::Libdmtx);
        return dmtx && dmtx->failed;
    };
    // The empty test comes first because libdmtx_failed looks at the last recorded frame, and
    // before the first scan there is none. The loop ends at the first failure or after ten tries.
    for (int attempt = 0; attempt < HOSTILE_ATTEMPTS && (reads.empty() || !libdmtx_failed());
         ++attempt)
        h.scan(attack);
    const long first_worker = reader.worker_id(EngineFamily::Libdmtx);
    ASSERT_FALSE(reads.empty());
    SCOPED_TRACE(describe(reads.back()));
    const EngineOutcome* dmtx = outcome_of(reads.back(), AdapterId::Libdmtx);
    ASSERT_TRUE(dmtx);
    EXPECT_TRUE(dmtx->failed);
    // Tells a process that died, as an abort does by raising a signal, from a call that merely ran
    // over its deadline.
    EXPECT_NE(dmtx->failure.find("signal"), std::string::npos);
    // An adapter may have no entry for this frame, depending on what is installed, so these are
    // judged just when they were asked.
    for (AdapterId later : {AdapterId::Pdf417Decoder, AdapterId::OpenCvBarcode}) {
        if (const EngineOutcome* o = outcome_of(reads.back(), later)) {
            EXPECT_FALSE(o->failed) << adapter_name(later);
        }
    }
    // The PDF417 code on the same frame is still published. It is expected once however many
    // attempts were needed, since repeats are published again only with allow_duplicate.
    if (flags.PDF417_DECODER_AVAILABLE) {
        EXPECT_EQ(h.sink.label_data(),
                  (std::vector<std::pair<std::string, std::string>>{{"PDF417", "AFTER LIBDMTX"}}));
    }

    h.scan(normal);
    // One start for the worker that died and one for its replacement. Attempts that ended without
    // a crash keep the same worker, so they do not add to the count.
    EXPECT_EQ(reader.worker_starts(EngineFamily::Libdmtx), 2);
    EXPECT_NE(reader.worker_id(EngineFamily::Libdmtx), first_worker);
    ASSERT_FALSE(h.sink.reads.empty());
    // Looks at the last label because the PDF417 from the earlier frame may stand before it.
    EXPECT_EQ(h.sink.label_data().back(),
              (std::pair<std::string, std::string>{"DATA_MATRIX", "NORMAL-DM-7"}));
}

// A small frame keeps engine calls short; the watchdog is what is tested here.
struct SmallScene {
    cv::Mat frame = testing::make_frame(640, 360);
    cv::Mat processed;
    SmallScene() {
        testing::place_symbol(frame, testing::render_symbol(Symbology::QRCode, "SMALL-QR", 4),
                              {320, 180});
        // Has to come after the symbol is placed, or the preprocessed image would lack it and
        // disagree with frame.
        processed = _preprocess_frame(frame);
    }
};

// ZBar alone on a tiny frame: calls that take next to no time, for tests of the watchdog.
struct TinyZBarScene {
    EngineFlags flags;
    cv::Mat frame = testing::make_frame(64, 64);
    // Members are initialised in the order they are declared, so frame must stay above processed.
    cv::Mat processed = _preprocess_frame(frame);
    FrameInput input;
    TinyZBarScene() {
        // Every other engine flag keeps its default of off, and the last argument below keeps the
        // barcode detector out. One read_all therefore gives exactly one entry, ZBar's, which the
        // tests rely on when they index [0].
        flags.ZBAR_AVAILABLE = probe_engines().ZBAR_AVAILABLE;
        input = input_for(frame, processed, flags, 1, false);
    }
};

// Runs two victims through six kinds of fault. After each, the victim's outcome must be failed
// while the other adapters match the in-process reads, and the frame after that must match
// completely. The last two faults concern the answer rather than a crash, and they cost the worker
// its place just the same.
TEST(Workers, AFaultCostsOnlyItsEnginesCallsAndTheWorkerIsRestarted) {
    allow_faults();
    const EngineFlags flags = probe_engines();
    const SmallScene scene;
    auto detectors = create_opencv_detectors();
    const AdapterTable in_process = default_adapters(detectors);
    const FrameInput input =
        input_for(scene.frame, scene.processed, flags, 1, detectors->has_barcode_detector());
    const FrameReads expected = collect_reads(read_frame, input, in_process);

    WorkerPolicy policy = test_policy();
    // Long enough for every call on this small frame: a worker that hangs (blocked) is found by
    // its processor time standing still, one that spins by the processor time it uses.
    policy.call_deadline = policy.stall_deadline = 1500ms;
    // The same reader goes through up to twelve faults, six for each victim; a lower limit could
    // switch the engine off halfway.
    policy.failures_to_disable = INT_MAX;
    WorkerFrameReader reader(policy, WORKER);
    // Workers are otherwise started when first needed. Without this, the first victim's count
    // would be 0 before its fault and 2 after the recovery, not one higher as checked below.
    reader.start(flags);
    for (AdapterId victim : {AdapterId::ZBar, AdapterId::OpenCvBarcode}) {
        // An engine that is not installed has no entry in the expected reads, so there would be no
        // call for the fault to hit.
        if (!outcome_of(expected, victim)) continue;
        for (WorkerFault fault :
             {WorkerFault::Abort, WorkerFault::Segfault, WorkerFault::Hang, WorkerFault::Spin,
              WorkerFault::HugePayload, WorkerFault::TruncatedFields}) {
            SCOPED_TRACE(std::string(adapter_name(victim)) + " fault " +
                         std::to_string(static_cast<int>(fault)));
            const int starts = reader.worker_starts(family_of(victim));
            reader.inject_fault(victim, fault);
            const FrameReads got = read_all(reader, input, in_process);
            SCOPED_TRACE(describe(got));
            const EngineOutcome* hit = outcome_of(got, victim);
            ASSERT_TRUE(hit);
            EXPECT_TRUE(hit->failed);
            for (const AdapterReads& e : expected) {
                if (e.adapter == victim) continue;
                const EngineOutcome* o = outcome_of(got, e.adapter);
                ASSERT_TRUE(o) << adapter_name(e.adapter);
                // Each outcome is wrapped as a one-adapter frame so that the failed flag, the
                // count and the failure text are compared along with the results.
                EXPECT_EQ(describe(FrameReads{{e.adapter, *o}}), describe(FrameReads{e}));
            }
            // The next frame is served by a new worker, exactly as before.
            EXPECT_EQ(describe(read_all(reader, input, in_process)), describe(expected));
            EXPECT_EQ(reader.worker_starts(family_of(victim)), starts + 1);
        }
    }
}

// Holds back one engine at a time by letting it hang, and notes at each emission whether that
// engine's worker was still there. This shows both halves of the rule: adapters ahead of the
// holder are not delayed, and those behind it wait even though their answers are long in.
TEST(Workers, ReadsAreEmittedInDispatchOrderAsSoonAsEveryEngineBeforeHasAnswered) {
    allow_faults();
    const EngineFlags flags = probe_engines();
    if (!flags.ZXING_AVAILABLE || !flags.ZBAR_AVAILABLE) GTEST_SKIP() << "needs ZXing-C++ and ZBar";
    const SmallScene scene;
    auto detectors = create_opencv_detectors();
    const FrameInput input =
        input_for(scene.frame, scene.processed, flags, 1, detectors->has_barcode_detector());
    const FrameReads expected = collect_reads(read_frame, input, default_adapters(detectors));

    // One engine holds its answer (it hangs until its deadline); every other engine answers
    // long before.
    for (AdapterId holder : {AdapterId::ZXing, AdapterId::ZBar}) {
        SCOPED_TRACE(std::string("held by ") + std::string(adapter_name(holder)));
        WorkerPolicy policy = test_policy();
        // Both limits are lowered, as a hanging worker uses no processor time and is found by the
        // stall limit. Three seconds leaves the other engines time to answer first.
        policy.call_deadline = policy.stall_deadline = 3s;
        WorkerFrameReader reader(policy, WORKER);
        reader.start(flags);
        reader.inject_fault(holder, WorkerFault::Hang);
        const EngineFamily held = family_of(holder);
        struct Emit {
            AdapterId adapter;
            bool holder_still_waited_for;
        };
        std::vector<Emit> emits;
        FrameReads got;
        reader(input, AdapterTable{}, [&](AdapterReads r) {
            // Has to be sampled inside the callback, at the moment of emission. The id turns 0
            // once the hanging worker has been ended, so a non-zero id means the holder was still
            // being waited for.
            emits.push_back({r.adapter, reader.worker_id(held) != 0});
            got.push_back(std::move(r));
        });
        SCOPED_TRACE(describe(got));

        std::vector<AdapterId> order, wanted_order;
        for (const AdapterReads& a : got) order.push_back(a.adapter);
        for (const AdapterReads& a : expected) wanted_order.push_back(a.adapter);
        EXPECT_EQ(order, wanted_order);
        // The order check above does not stop the test, so the loop keeps within both lengths.
        for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
            // Relies on the AdapterId values being numbered in dispatch order.
            const bool before_holder = expected[i].adapter < holder;
            if (family_of(got[i].adapter) == held)  // the holder's worker is ended at its deadline
                EXPECT_TRUE(got[i].outcome.failed);
            else
                EXPECT_EQ(describe(FrameReads{got[i]}), describe(FrameReads{expected[i]}));
            // Adapters before the holder are out while it still holds; none after it is.
            EXPECT_EQ(emits[i].holder_still_waited_for, before_holder)
                << adapter_name(emits[i].adapter);
        }
    }
}

TEST(Workers, AQuickLookReachesItsWorkersAsZxingsFirstReadAndTheBarcodeDetector) {
    const EngineFlags flags = probe_engines();
    if (!flags.ZXING_AVAILABLE) GTEST_SKIP() << "needs ZXing-C++";
    const SmallScene scene;
    // Frame 15 would give a step every crop read; a quick look has none.
    FrameInput input = input_for(scene.frame, cv::Mat(), flags, 15, true);
    // Set after input_for, which leaves it at its default. The preprocessed image was passed
    // empty, so a step that tried to use it would have nothing to read.
    input.quick_look = true;
    WorkerFrameReader reader(test_policy(), WORKER);
    // Naming the families starts just these two; start(flags) without a list is what the other
    // tests use. The ids checked at the end show that the frame did not start more.
    reader.start(flags, {EngineFamily::ZXing, EngineFamily::OpenCv});
    const FrameReads got = collect_reads(std::ref(reader), input, AdapterTable{});
    const std::unique_ptr<OpenCvDetectors> detectors = create_opencv_detectors();
    EXPECT_EQ(describe(got),
              describe(collect_reads(read_frame, input, default_adapters(detectors))));
    // Stops here on a wrong count, since the checks below index both entries.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].adapter, AdapterId::OpenCvBarcode);
    EXPECT_EQ(got[0].adapter, AdapterId::ZXing);
    ASSERT_EQ(got[0].outcome.results.size(), 1u);
    EXPECT_EQ(got[0].outcome.results[0].data, "SMALL-QR");
    EXPECT_EQ(got[0].outcome.results[0].pass, 1) << "the first whole-frame read";
    // Only the workers quick looks need were started.
    EXPECT_NE(reader.worker_id(EngineFamily::ZXing), 0);
    EXPECT_NE(reader.worker_id(EngineFamily::OpenCv), 0);
    // An id of 0 stands for a family without a running worker.
    for (EngineFamily other : {EngineFamily::ZBar, EngineFamily::Libdmtx})
        EXPECT_EQ(reader.worker_id(other), 0) << family_display_name(other);
}

TEST(Workers, A4kFrameIsReadByEveryEngineAsInOneProcess) {
    const EngineFlags flags = probe_engines();
    // Four times the pixels of 1080p, so with the default policy a call gets 8 s rather than 2 s,
    // as worked out in the WorkerDeadline test.
    constexpr int WIDTH = 3840, HEIGHT = 2160;
    cv::Mat codes = testing::make_frame(WIDTH, HEIGHT);
    testing::place_symbol(codes, testing::render_symbol(Symbology::QRCode, "UHD-QR-3840", 10),
                          {900, 800});
    testing::place_symbol(codes, testing::render_symbol(Symbology::EAN13, "400638133393", 7, 300),
                          {2800, 700});
    testing::place_symbol(codes, testing::render_symbol(Symbology::PDF417, "UHD PDF417", 6),
                          {1920, 1600});
    // Nothing to read: libdmtx is asked too.
    const cv::Mat nothing = testing::make_frame(WIDTH, HEIGHT, 11);

    auto detectors = create_opencv_detectors();
    const AdapterTable in_process = default_adapters(detectors);
    // The shipped deadlines: no test allowance.
    WorkerFrameReader reader(WorkerPolicy{}, WORKER);
    reader.start(flags);
    long long frame_count = 0;
    for (const cv::Mat& frame : {codes, nothing}) {
        const cv::Mat processed = _preprocess_frame(frame);
        // The count goes up before it is used, so the two frames are numbered 1 and 2 and both
        // sides see the same number.
        const FrameInput input =
            input_for(frame, processed, flags, ++frame_count, detectors->has_barcode_detector());
        const FrameReads expected = collect_reads(read_frame, input, in_process);
        const FrameReads got = read_all(reader, input);
        EXPECT_EQ(describe(got), describe(expected));
        for (const AdapterReads& a : got)
            EXPECT_FALSE(a.outcome.failed) << adapter_name(a.adapter) << ": " << a.outcome.failure;
    }
    // No family may have gathered enough failures at this size to be switched off.
    for (EngineFamily family : ENGINE_FAMILIES) EXPECT_FALSE(reader.engine_disabled(family));
}

// Ends a worker a thousand times and compares the descriptor and child counts with those from
// before. They are sampled during the run as well, so a leak shows near the frame where it grows
// and not just at the end.
TEST(Workers, AThousandFaultsLeaveNoProcessOrDescriptorBehind) {
    allow_faults();
    // Taken before the first worker exists, so whatever the test program already holds open is not
    // blamed on the reader.
    const std::size_t descriptors_before = open_descriptors();
    const Children children_before = children();
    const TinyZBarScene scene;
    if (!scene.flags.ZBAR_AVAILABLE) GTEST_SKIP() << "needs ZBar";
    const FrameInput& input = scene.input;
    {
        // The reader lives in this inner block so that its destructor has run before the final
        // counts are taken.
        WorkerPolicy policy = test_policy();
        // Every call in the loop misbehaves: only hangs meet the deadline.
        policy.call_deadline = policy.stall_deadline = 25ms;
        policy.failures_to_disable = INT_MAX;
        WorkerFrameReader reader(policy, WORKER);
        const WorkerFault faults[] = {WorkerFault::Abort, WorkerFault::Segfault, WorkerFault::Hang};
        for (int i = 0; i < 1000; ++i) {
            // The faults take turns: i % 3 is 0 for 334 aborts, 1 for 333 segmentation faults and
            // 2 for 333 hangs. At 25 ms each the hangs alone wait about 8 s, which is why the
            // deadline is so short.
            reader.inject_fault(AdapterId::ZBar, faults[i % 3]);
            const FrameReads reads = read_all(reader, input);
            ASSERT_EQ(reads.size(), 1u);
            ASSERT_TRUE(reads[0].outcome.failed) << i;
            // Walking /proc is slow, so it is done on ten of the thousand rounds. At most one more
            // live child and three more descriptors are allowed, the room for a single worker;
            // zombies must not increase at all.
            if (i % 100 == 0) {
                EXPECT_LE(children().alive, children_before.alive + 1) << i;
                EXPECT_EQ(children().zombies, children_before.zombies) << i;
                EXPECT_LE(open_descriptors(), descriptors_before + 3) << i;
            }
        }
        // Each round ended the worker it used and the next one started another, so starts equal
        // rounds. Fewer would mean that a round failed without reaching a worker.
        EXPECT_EQ(reader.worker_starts(EngineFamily::ZBar), 1000);
        // policy() gives access to the reader's own settings, so the change takes effect without a
        // new reader. The healthy call that follows could miss a 25 ms deadline on a busy machine.
        reader.policy().call_deadline = reader.policy().stall_deadline = GENEROUS_DEADLINE;
        const FrameReads after = read_all(reader, input);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_FALSE(after[0].outcome.failed) << after[0].outcome.failure;
    }
    // Strict equality, where the loop allowed for one live worker: the reader is gone by now.
    EXPECT_EQ(open_descriptors(), descriptors_before);
    EXPECT_EQ(children().alive, children_before.alive);
    EXPECT_EQ(children().zombies, children_before.zombies);
}

// Separates the two limits. call_deadline is held against the processor time a worker uses,
// stall_deadline against the time it makes no progress. In each row the limit that is not being
// tested is long, so a failure can be put down to the other one.
TEST(Workers, OnlyAWorkerThatSpinsOrIsStuckFailsNotOneKeptWaiting) {
    allow_faults();
    const TinyZBarScene scene;
    if (!scene.flags.ZBAR_AVAILABLE) GTEST_SKIP() << "needs ZBar";
    const FrameInput& input = scene.input;
    struct Case {
        const char* what;
        WorkerFault fault;
        std::chrono::milliseconds call_deadline, stall_deadline;
        bool kept_off_the_processor;  // as on a crowded machine, for longer than call_deadline
        const char* failure;          // nullptr: answered
    };
    const Case cases[] = {
        {"kept waiting", WorkerFault::None, 300ms, 10s, true, nullptr},
        {"spins", WorkerFault::Spin, 300ms, 60s, false, "processor time"},
        {"stuck", WorkerFault::Hang, 60s, 300ms, false, "no progress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerPolicy policy = test_policy();
        policy.call_deadline = c.call_deadline;
        policy.stall_deadline = c.stall_deadline;
        WorkerFrameReader reader(policy, WORKER);
        // The first call starts the worker, so the time needed for starting does not mix with the
        // measured call, and there is a live process id to stop below.
        ASSERT_FALSE(read_all(reader, input).at(0).outcome.failed);  // started and warm
        reader.inject_fault(AdapterId::ZBar, c.fault);
        std::thread resume;
        if (c.kept_off_the_processor) {
            const auto worker = static_cast<pid_t>(reader.worker_id(EngineFamily::ZBar));
            // SIGSTOP cannot be caught or ignored, so the worker really gets no processor time
            // until SIGCONT.
            ASSERT_EQ(::kill(worker, SIGSTOP), 0);
            // read_all blocks this thread until the worker answers, so the worker has to be
            // resumed from another one. The wait is 3 x 300 = 900 ms: past the 300 ms call
            // deadline, yet well within the 10 s stall limit.
            resume = std::thread([worker, wait = 3 * c.call_deadline] {
                std::this_thread::sleep_for(wait);
                ::kill(worker, SIGCONT);
            });
        }
        const FrameReads reads = read_all(reader, input);
        // Joined before the assertions, because a failed ASSERT returns from the test and
        // destroying a thread that is still joinable ends the whole program.
        if (resume.joinable()) resume.join();
        ASSERT_EQ(reads.size(), 1u);
        if (c.failure) {
            EXPECT_TRUE(reads[0].outcome.failed);
            EXPECT_NE(reads[0].outcome.failure.find(c.failure), std::string::npos)
                << reads[0].outcome.failure;
        } else {
            EXPECT_FALSE(reads[0].outcome.failed) << reads[0].outcome.failure;
        }
    }
}

// Crashes ZBar exactly as often as the policy allows and checks what follows: one status line, no
// running worker, and a failed outcome for ZBar on later frames without a further start.
TEST(Workers, RepeatedFailuresSwitchTheEngineOffWithAStatusLine) {
    allow_faults();
    EngineFlags flags = probe_engines();
    if (!flags.ZBAR_AVAILABLE) GTEST_SKIP() << "needs ZBar";
    const SmallScene scene;
    const FrameInput input = input_for(scene.frame, scene.processed, flags, 1, true);

    WorkerPolicy policy = test_policy();
    policy.failures_to_disable = 5;
    // The five crashes have to fall within this window to count together; a minute is ample for
    // calls on a small frame.
    policy.failure_window = 60s;
    WorkerFrameReader reader(policy, WORKER);
    std::vector<std::string> status;
    reader.set_status_callback([&](const std::string& text) { status.push_back(text); });

    for (int i = 0; i < 5; ++i) {
        // Checked ahead of each crash, so a line that came after fewer than five failures would be
        // caught.
        EXPECT_TRUE(status.empty());
        reader.inject_fault(AdapterId::ZBar, WorkerFault::Abort);
        read_all(reader, input);
    }
    // The user sees this Japanese text, and it is compared exactly, so a change of wording has to
    // be made here too.
    EXPECT_EQ(status,
              std::vector<std::string>{"ZBarエンジンが繰り返し異常終了したため無効にしました"});
    EXPECT_TRUE(reader.engine_disabled(EngineFamily::ZBar));
    EXPECT_EQ(reader.worker_id(EngineFamily::ZBar), 0);

    const FrameReads after = read_all(reader, input);
    SCOPED_TRACE(describe(after));
    ASSERT_TRUE(outcome_of(after, AdapterId::ZBar));
    // A switched-off engine still has an entry, marked failed, rather than dropping out of the
    // frame.
    EXPECT_TRUE(outcome_of(after, AdapterId::ZBar)->failed);
    // Switching ZBar off must not touch the OpenCV worker, which has its own process.
    if (const EngineOutcome* other = outcome_of(after, AdapterId::OpenCvBarcode)) {
        EXPECT_FALSE(other->failed);
    }
    EXPECT_EQ(reader.worker_starts(EngineFamily::ZBar), 5);
    EXPECT_EQ(status.size(), 1u);
}

TEST(Workers, AMissingWorkerProgramSaysWhereItWasLookedForAndWhichEnginesAreOff) {
    const std::filesystem::path missing = "/nonexistent/quorvel-worker";
    const SmallScene scene;
    struct Case {
        EngineFlags flags;
        std::string engines_off;
    };
    // The flags are given by position. OpenCV is named even in the last row, where no flag is set,
    // so it does not depend on these flags.
    const std::vector<Case> cases = {
        {{true, true, true, true, true}, "ZXing-C++, ZBar, libdmtx, OpenCV"},
        {{true, false, false, false, false}, "ZBar, OpenCV"},
        {{}, "OpenCV"},
    };
    for (const Case& c : cases) {
        WorkerFrameReader reader(test_policy(), missing);
        std::vector<std::string> status;
        // Set before start, so that a message raised there is caught as well.
        reader.set_status_callback([&](const std::string& text) { status.push_back(text); });
        reader.start(c.flags);
        const FrameInput input = input_for(scene.frame, scene.processed, c.flags, 1, true);
        // Later frames fail at once and add nothing: the engines did not crash, they never ran.
        for (int frame = 0; frame < 6; ++frame) {
            const FrameReads reads = read_all(reader, input);
            ASSERT_FALSE(reads.empty());
            for (const AdapterReads& r : reads) EXPECT_TRUE(r.outcome.failed) << describe(reads);
        }
        // The whole list is compared, so this also proves that the line comes once and that six
        // failing frames do not repeat it.
        EXPECT_EQ(status, std::vector<std::string>{
                              "ワーカープログラムが見つかりません: " + missing.string() +
                              "。次のエンジンは無効です: " + c.engines_off});
        // A program that could not be found does not count as a start.
        for (EngineFamily family : ENGINE_FAMILIES) EXPECT_EQ(reader.worker_starts(family), 0);
    }
}

TEST(Workers, ARestartWaitsForItsBackOff) {
    allow_faults();
    const TinyZBarScene scene;
    if (!scene.flags.ZBAR_AVAILABLE) GTEST_SKIP() << "needs ZBar";
    const FrameInput& input = scene.input;
    WorkerPolicy policy = test_policy();
    // After a first failure the delay is exactly this value, as the back-off test shows for one
    // failure. It must also be long enough for the second read to fall inside it.
    policy.first_backoff = 400ms;
    WorkerFrameReader reader(policy, WORKER);

    reader.inject_fault(AdapterId::ZBar, WorkerFault::Abort);
    EXPECT_TRUE(read_all(reader, input)[0].outcome.failed);
    EXPECT_TRUE(read_all(reader, input)[0].outcome.failed);  // still backing off
    EXPECT_EQ(reader.worker_starts(EngineFamily::ZBar), 1);
    // The failure was before the second read, so sleeping the full delay from here is certain to
    // outlast it.
    std::this_thread::sleep_for(policy.first_backoff);
    EXPECT_FALSE(read_all(reader, input)[0].outcome.failed);
    EXPECT_EQ(reader.worker_starts(EngineFamily::ZBar), 2);
}

// Has libdmtx crash on a call whose answer turns out not to be needed, then asks it for real. With
// a limit of one failure, the second frame can be read only if the dropped crash was not counted.
TEST(Workers, ACrashOfWorkRunAheadAndDroppedIsNotHeldAgainstLibdmtx) {
    allow_faults();
    EngineFlags flags;
    const EngineFlags probed = probe_engines();
    flags.ZBAR_AVAILABLE = probed.ZBAR_AVAILABLE;
    flags.LIBDMTX_AVAILABLE = probed.LIBDMTX_AVAILABLE;
    if (!flags.ZBAR_AVAILABLE || !flags.LIBDMTX_AVAILABLE) GTEST_SKIP() << "needs ZBar and libdmtx";
    const SmallScene qr;  // ZBar reads it, so libdmtx's answer is not wanted
    const cv::Mat empty = testing::make_frame(640, 360);
    const FrameInput qr_input = input_for(qr.frame, qr.processed, flags, 1, false);
    const FrameInput empty_input = input_for(empty, _preprocess_frame(empty), flags, 2, false);

    WorkerPolicy policy = test_policy();
    // Sends the frame to libdmtx before it is known whether ZBar reads it, which is what makes a
    // dropped call possible.
    policy.libdmtx = LibdmtxSchedule::RunAhead;
    policy.failures_to_disable = 1;  // any counted failure would switch libdmtx off
    WorkerFrameReader reader(policy, WORKER);
    reader.inject_fault(AdapterId::Libdmtx, WorkerFault::Abort);
    const FrameReads first = read_all(reader, qr_input);
    // Dropped work leaves no entry at all, not even a failed one, so the crash stays out of the
    // frame's reads.
    EXPECT_FALSE(outcome_of(first, AdapterId::Libdmtx));
    // Let the dropped call end (its worker aborts), then ask libdmtx for real.
    ASSERT_TRUE(ends_within(reader.worker_id(EngineFamily::Libdmtx), 30s));
    // ZBar finds nothing on the empty frame, so libdmtx's answer is wanted this time. It needs a
    // new worker, which the zero first delay allows at once.
    const FrameReads second = read_all(reader, empty_input);
    SCOPED_TRACE(describe(second));
    ASSERT_TRUE(outcome_of(second, AdapterId::Libdmtx));
    EXPECT_FALSE(outcome_of(second, AdapterId::Libdmtx)->failed);
    EXPECT_FALSE(reader.engine_disabled(EngineFamily::Libdmtx));
}

}  // namespace
}  // namespace quorvel
