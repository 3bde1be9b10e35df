/*
 * Reads a frame by handing it to worker processes and emits their outcomes in DISPATCH_ORDER,
 * whatever order the answers arrive in. After the constructor has made a host per engine family
 * and start has launched the wanted ones, each frame is copied once into shared memory, the calls
 * are sent, and emitting alternates with waiting until the order is worked through. Libdmtx is the
 * exception: whether it is asked depends on what ZXing and ZBar read, so its call may go out ahead
 * on a guess and be confirmed or dropped later. Sequence numbers tie answers to calls and tell
 * late answers from current ones.
 */
#include "workers/worker_frame_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "diagnostics/diagnostic_log.h"
#include "platform/cpu_time.h"
#include "platform/files.h"

namespace quorvel {

namespace {

// Adapter ids double as array positions in `faults_` and in the calls of a frame.
constexpr std::size_t index_of(AdapterId id) { return static_cast<std::size_t>(id); }

SteadyTime steady_now() { return std::chrono::steady_clock::now(); }

// A failure counts as settled too, since it also fills `outcome`. When this holds for a wanted
// call, its outcome may be dereferenced.
bool settled_or_unwanted(const auto& call) { return !call.wanted || call.outcome.has_value(); }

// Clears a flag when the scope ends, however it ends.
struct StepGuard {
    std::atomic<bool>& flag;
    ~StepGuard() { flag = false; }
};

}  // namespace

WorkerFrameReader::WorkerFrameReader(WorkerPolicy policy, std::filesystem::path program)
    : policy_(policy), program_(std::move(program)) {
    // The reader is still built without shared memory: start then launches no worker, and each
    // frame is reported as failed.
    if (!shared_frame_.valid()) diag("[ワーカー] 共有メモリを作成できません");
    for (EngineFamily family : ENGINE_FAMILIES) {
        auto host = std::make_unique<WorkerHost>(family, policy_, program_, shared_frame_.handle(),
                                                 priority_drop(family, policy_));
        // The callback is looked up when the event happens, so one set after construction is still
        // used. Capturing `this` means the reader must stay at its address while the hosts live.
        host->on_disabled = [this](EngineFamily f) {
            if (status_callback_) status_callback_(disabled_status_text(f));
        };
        hosts_[static_cast<std::size_t>(family)] = std::move(host);
    }
}

WorkerFrameReader::~WorkerFrameReader() = default;

std::filesystem::path WorkerFrameReader::default_worker_program() {
    return find_worker_program(executable_directory());
}

void WorkerFrameReader::start(const EngineFlags& flags,
                              const std::vector<EngineFamily>& families) {
    const SteadyTime now = steady_now();
    // Indexed by EngineFamily, so the entries must keep the order of that enum. The PDF417 decoder
    // shares the ZXing worker, hence the or; libdmtx is started only if ZBar is available as well;
    // OpenCV depends on no flag.
    bool wanted[] = {flags.ZXING_AVAILABLE || flags.PDF417_DECODER_AVAILABLE,
                     flags.ZBAR_AVAILABLE, flags.ZBAR_AVAILABLE && flags.LIBDMTX_AVAILABLE, true,
                     flags.REGION_STAGE_AVAILABLE && flags.ZXING_AVAILABLE};
    // The list can only switch families off. An empty one starts nothing.
    for (EngineFamily family : ENGINE_FAMILIES)
        if (std::find(families.begin(), families.end(), family) == families.end())
            wanted[static_cast<std::size_t>(family)] = false;
    // With an error code the check does not throw, and a path that cannot be examined counts as
    // missing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(program_, error)) {
        // Spawning would fail for every engine, each reported as if it had crashed.
        program_missing_ = true;
        std::vector<EngineFamily> off;
        for (EngineFamily family : ENGINE_FAMILIES) {
            // Families that would not have run anyway are left out of the message.
            if (!wanted[static_cast<std::size_t>(family)]) continue;
            host(family).switch_off();
            off.push_back(family);
        }
        const std::string text = missing_program_status_text(program_, off);
        diag("[ワーカー] " + text);
        if (status_callback_) status_callback_(text);
        return;
    }
    for (EngineFamily family : ENGINE_FAMILIES)
        if (wanted[static_cast<std::size_t>(family)] && shared_frame_.valid())
            host(family).start_if_due(now);
}

// Lasts for one call: the next send to this adapter takes the fault and resets it. A second fault
// set before then replaces the first.
void WorkerFrameReader::inject_fault(AdapterId adapter, WorkerFault fault) {
    faults_[index_of(adapter)] = fault;
}

// Times the copy alone and sends nothing. It still advances the slot and may grow the block, so
// the first run at a larger image size can include that growth.
std::chrono::nanoseconds WorkerFrameReader::time_hand_off(const cv::Mat& frame,
                                                          const cv::Mat& processed) {
    unsigned busy = 0;
    for (const auto& h : hosts_) busy |= h->busy_slots();
    const SteadyTime t0 = steady_now();
    shared_frame_.write(frame, processed, busy);
    return steady_now() - t0;
}

// A pause after a failure overrides the schedule. FollowPreviousFrame bets that a frame will go
// like the last one: if ZXing and ZBar read nothing there, libdmtx is likely to be asked again.
bool WorkerFrameReader::run_libdmtx_ahead(SteadyTime now) const {
    if (now < run_ahead_paused_until_) return false;
    switch (policy_.libdmtx) {
        case LibdmtxSchedule::RunAhead:
            return true;
        case LibdmtxSchedule::Wait:
            return false;
        case LibdmtxSchedule::FollowPreviousFrame:
            return !previous_frame_read_something_;
    }
    return false;
}

void WorkerFrameReader::send(AdapterId id, Call& call, const FrameInput& input,
                             const FrameLocation& where, SteadyTime now) {
    WorkerRequest request;
    request.sequence = next_sequence_++;
    request.adapter = id;
    request.fault = std::exchange(faults_[index_of(id)], WorkerFault::None);
    request.frame_count = input.frame_count;
    request.code_types = input.code_types;
    request.flags = input.flags;
    request.barcode_detector_present = input.barcode_detector_present;
    request.quick_look = input.quick_look;
    request.frame = where.frame;
    request.processed = where.processed;
    request.memory_size = where.memory_size;
    request.skip_outlines = input.skip_outlines;
    request.held_spots = input.held_spots;
    call.sent = true;
    call.sequence = request.sequence;
    WorkerHost& h = host(family_of(id));
    h.start_if_due(now);
    // A refused call is settled on the spot as a failure with no reads, so the frame loop does not
    // wait for an answer that cannot come.
    if (!h.submit(request, where.slot, call.speculative, now))
        call.outcome =
            EngineOutcome{{},
                          0,
                          true,
                          std::string(family_display_name(h.family())) +
                              (h.disabled() ? " worker: switched off" : " worker: restarting")};
}

void WorkerFrameReader::operator()(const FrameInput& input, const AdapterTable&,
                                   const ReadsEmitter& emit) {
    // exchange returns the old value, so of two overlapping calls one gets through. The other,
    // even if made from inside `emit`, reports failures without touching the shared frame.
    if (in_step_.exchange(true))
        return emit_all_failed(input, "a frame is already being read", emit);
    // Built only after the flag was won; otherwise a refused call would clear the flag of the one
    // still running.
    StepGuard guard{in_step_};
    const SteadyTime t0 = steady_now();
    const std::chrono::nanoseconds cpu0 = thread_cpu_time();
    // A worker that died since the last frame is found now, so this frame's calls go to its
    // successor rather than into a dead channel.
    std::vector<SettledCall> stale;
    for (const auto& h : hosts_) h->service(t0, stale);
    note_stale(stale, t0);

    unsigned busy = 0;
    // One bit per slot, joined over the hosts: 01 from one and 10 from another give 11. With both
    // slots busy, write falls back to the next one in turn.
    for (const auto& h : hosts_) busy |= h->busy_slots();
    const auto where = shared_frame_.write(input.frame, input.processed, busy);
    if (!where) return emit_all_failed(input, "the shared frame is unavailable", emit);

    Calls calls{};
    // Asked with 0 reads, before anything has answered. If the reply is no, libdmtx counts as
    // decided and the loop below does not ask again.
    const bool libdmtx_possible = dispatch_calls(AdapterId::Libdmtx, input, 0);
    for (AdapterId id : DISPATCH_ORDER) {
        Call& call = calls[index_of(id)];
        if (id == AdapterId::Libdmtx) {
            // Goes out without `wanted` being set; the loop below decides that once ZXing and ZBar
            // are settled.
            call.speculative = libdmtx_possible && run_libdmtx_ahead(t0);
            if (call.speculative) send(id, call, input, *where, t0);
            continue;
        }
        call.wanted = dispatch_calls(id, input, 0);
        if (call.wanted) send(id, call, input, *where, t0);
    }
    last_step_.hand_off = steady_now() - t0;
    last_step_.hand_off_cpu = thread_cpu_time() - cpu0;

    Call& libdmtx = calls[index_of(AdapterId::Libdmtx)];
    bool libdmtx_decided = !libdmtx_possible;
    std::size_t next_to_emit = 0;
    // Emitting comes before waiting, so calls already settled in send, or a frame with no calls,
    // do not cause a wait.
    for (;;) {
        const Call& zxing = calls[index_of(AdapterId::ZXing)];
        const Call& zbar = calls[index_of(AdapterId::ZBar)];
        if (!libdmtx_decided && settled_or_unwanted(zxing) && settled_or_unwanted(zbar)) {
            libdmtx_decided = true;
            int detected_count = 0;
            for (const Call* c : {&zxing, &zbar})
                if (c->wanted) detected_count += c->outcome->read_count;
            libdmtx.wanted = dispatch_calls(AdapterId::Libdmtx, input, detected_count);
            previous_frame_read_something_ = detected_count > 0;
            // A call already on its way is claimed by its sequence number, not sent twice. One not
            // yet sent goes out now, with a fresh time because the others have been running since
            // `t0`.
            if (libdmtx.wanted && libdmtx.sent)
                host(EngineFamily::Libdmtx).confirm(libdmtx.sequence);
            else if (libdmtx.wanted)
                send(AdapterId::Libdmtx, libdmtx, input, *where, steady_now());
            // A call sent ahead and not wanted finishes in its own time; its answer is dropped.
        }
        next_to_emit = emit_settled(calls, next_to_emit, libdmtx_decided, emit);
        if (next_to_emit == DISPATCH_ORDER.size()) break;
        wait_and_settle(calls);
    }
    // The worker may die before it is known whether its call was wanted, so the failure is judged
    // only here, after the decision.
    if (libdmtx.uncounted_failure) settle_libdmtx_failure(libdmtx, steady_now());
    last_step_.total = steady_now() - t0;
}

// Resumes at `next` and returns the first position it could not pass. If position 1 answers before
// position 0, it returns 0 and emits nothing; once 0 answers, both go out in one run.
std::size_t WorkerFrameReader::emit_settled(Calls& calls, std::size_t next, bool libdmtx_decided,
                                            const ReadsEmitter& emit) {
    for (; next < DISPATCH_ORDER.size(); ++next) {
        const AdapterId id = DISPATCH_ORDER[next];
        Call& call = calls[index_of(id)];
        // Until ZXing-C++ and ZBar have answered, nobody knows whether libdmtx is asked.
        if (id == AdapterId::Libdmtx && !libdmtx_decided) break;
        if (!call.wanted) continue;
        if (!call.outcome) break;
        emit({id, *call.outcome});
    }
    return next;
}

void WorkerFrameReader::settle_libdmtx_failure(Call& libdmtx, SteadyTime now) {
    // The worker died on a call sent ahead. Wanted after all: the engine failed on this frame
    // as it would have anyway. Not wanted: only the run-ahead cost it, so stop running ahead
    // for a while rather than feed the engine frames it is never asked about.
    if (libdmtx.wanted)
        host(EngineFamily::Libdmtx).count_failure(now);
    else
        run_ahead_paused_until_ = now + policy_.run_ahead_pause;
}

// Sleeps until a channel has something to read or the earliest deadline passes, then services each
// waiting host, so a timeout is noticed on a host that sent nothing.
void WorkerFrameReader::wait_and_settle(Calls& calls) {
    std::vector<const Channel*> channels;
    std::vector<WorkerHost*> waiting;
    SteadyTime deadline = SteadyTime::max();
    for (const auto& h : hosts_) {
        if (!h->has_pending()) continue;
        // A host whose channel is gone cannot be waited on, but it stays in `waiting` so that its
        // pending calls are still serviced.
        if (h->channel().valid()) channels.push_back(&h->channel());
        waiting.push_back(h.get());
        deadline = std::min(deadline, h->next_deadline());
    }
    if (waiting.empty()) {
        // Every call ends in an answer or a failure of its worker; this is only a guard.
        for (Call& c : calls)
            if (c.wanted && !c.outcome) c.outcome = EngineOutcome{{}, 0, true, "call lost"};
        return;
    }
    wait_readable(channels, deadline);
    const SteadyTime now = steady_now();

    std::vector<SettledCall> settled;
    for (WorkerHost* h : waiting) h->service(now, settled);
    for (SettledCall& s : settled) {
        auto call = std::find_if(calls.begin(), calls.end(),
                                 [&](const Call& c) { return c.sent && c.sequence == s.sequence; });
        if (call != calls.end()) {
            call->outcome = std::move(s.outcome);
            call->uncounted_failure = s.uncounted_failure;
            // The call has taken over this failure. Clearing it here keeps note_stale, which must
            // run afterwards, from pausing the run-ahead for a failure that belongs to this frame.
            s.uncounted_failure = false;
        }
    }
    note_stale(settled, now);
}

void WorkerFrameReader::note_stale(const std::vector<SettledCall>& settled, SteadyTime now) {
    // Only a call sent ahead in an earlier frame, whose result nobody wanted, ends outside its
    // frame.
    for (const SettledCall& s : settled)
        if (s.uncounted_failure) run_ahead_paused_until_ = now + policy_.run_ahead_pause;
}

// Reports a failure for each adapter that would be asked at 0 reads, so the receiver still gets
// outcomes in the usual order.
void WorkerFrameReader::emit_all_failed(const FrameInput& input, const std::string& why,
                                        const ReadsEmitter& emit) const {
    for (AdapterId id : DISPATCH_ORDER)
        if (dispatch_calls(id, input, 0)) emit({id, EngineOutcome{{}, 0, true, why}});
}

}  // namespace quorvel
