/*
 * Drives one worker process through a queue of calls that must be answered in the order they were
 * sent. start_if_due() spawns the worker, submit() queues and sends a call, and service() settles
 * calls, either with the worker's answer or as failures. Only the call at the head of the queue is
 * timed, from the moment the worker is free to take it. Trouble found by service() goes through
 * fail(), which stops the worker and settles everything pending; record_failure() then sets the
 * back-off that start_if_due() respects, or switches the family off.
 */
#include "workers/worker_host.h"

#include <algorithm>
#include <utility>

#include "diagnostics/diagnostic_log.h"
#include "platform/cpu_time.h"

namespace quorvel {

namespace {

// Room for one answer of the largest size with its header, so a worker cannot make the inbox grow
// without bound.
constexpr std::size_t MAX_INBOX_BYTES = MESSAGE_HEADER_BYTES + MAX_ANSWER_BYTES;
// How often a call's processor time is looked at while it runs.
constexpr std::chrono::milliseconds CPU_CHECK_INTERVAL{100};

std::string ms_text(std::chrono::milliseconds ms) { return std::to_string(ms.count()) + " ms"; }

std::string tag(EngineFamily family) {
    return "[ワーカー] " + std::string(family_display_name(family)) + ": ";
}

}  // namespace

WorkerHost::WorkerHost(EngineFamily family, const WorkerPolicy& policy,
                       std::filesystem::path program, NativeHandle shared_memory, int priority_drop)
    : family_(family),
      policy_(policy),
      program_(std::move(program)),
      shared_memory_(shared_memory),
      priority_drop_(priority_drop) {}

void WorkerHost::start_if_due(SteadyTime now) {
    if (disabled_ || running() || now < restart_at_) return;
    auto pair = Channel::create_pair();
    std::string error = "no channel";
    std::optional<ChildProcess> child;
    if (pair) {
        ChildCommand command;
        command.program = program_;
        // The numbers follow the order of command.handles: passed_handle(0) is the channel and
        // passed_handle(1) the shared memory, which is how the worker reads its second and third
        // arguments.
        command.arguments = {std::string(family_argument(family_)),
                             std::to_string(passed_handle(0)), std::to_string(passed_handle(1))};
        command.handles = {pair->second.handle(), shared_memory_};
        // Workers crash by design on hostile symbols; a core file per crash would fill the disk.
        command.limits = {policy_.address_space_bytes, policy_.open_files, priority_drop_, false};
        child = ChildProcess::spawn(command, error);
    }
    // A start that fails counts like a crash, so a program that cannot be spawned is retried with
    // growing delays and finally switched off.
    if (!child) {
        diag(tag(family_) + "起動失敗: " + error);
        record_failure(now);
        return;
    }
    child_ = std::move(*child);
    channel_ = std::move(pair->first);
    inbox_.clear();
    ready_ = false;
    ready_by_ = now + policy_.startup_deadline;
    send_failure_.reset();
    ++starts_;
}

bool WorkerHost::submit(const WorkerRequest& request, int slot, bool speculative, SteadyTime now) {
    if (!running()) return false;
    // Only a call that finds the queue empty starts the clock here; a later one gets its clock
    // when the call before it is answered.
    if (pending_.empty()) start_head_clock(now);
    // Negative dimensions count as 0, since the cast to unsigned would turn them into huge sizes
    // and a huge deadline.
    const std::uint64_t pixels = static_cast<std::uint64_t>(std::max(request.frame.rows, 0)) *
                                 static_cast<std::uint64_t>(std::max(request.frame.cols, 0));
    // Queued before sending: if the send fails, the call is still pending, so service() settles it
    // as failed and true remains the right result.
    pending_.push_back({request.sequence, slot, speculative, call_deadline_for(pixels, policy_)});
    // A worker that stopped reading is found out by the next service().
    if (!send_failure_ && channel_.send_now(encode_request(request)) != IoResult::Ok)
        send_failure_ = "the worker does not take requests";
    return true;
}

// Does nothing when the call has already settled; a failure that went uncounted by then is added
// through count_failure().
void WorkerHost::confirm(std::uint64_t sequence) {
    for (Pending& p : pending_)
        if (p.sequence == sequence) p.speculative = false;
}

unsigned WorkerHost::busy_slots() const {
    unsigned bits = 0;
    // One bit per slot with a pending call: slots 0 and 2 give binary 101, which is 5.
    for (const Pending& p : pending_) bits |= 1u << p.slot;
    return bits;
}

SteadyTime WorkerHost::next_deadline() const {
    if (pending_.empty()) return SteadyTime::max();
    if (!running()) return SteadyTime{};  // nothing to wait for: settle at once
    if (!ready_) return ready_by_;
    const std::chrono::milliseconds budget = pending_.front().deadline;
    if (!head_cpu_start_) return head_since_ + budget;
    // Processor time cannot be waited for, so the caller wakes at intervals to read it: every 100
    // ms for a budget of 2000 ms, every 50 ms for one of 50 ms, or sooner when the stall limit
    // comes first.
    return std::min(last_progress_at_ + policy_.stall_deadline,
                    last_checked_ + std::min(budget, CPU_CHECK_INTERVAL));
}

void WorkerHost::start_head_clock(SteadyTime now) {
    head_since_ = now;
    head_cpu_start_ = process_cpu_time(child_.id());
    last_cpu_ = head_cpu_start_.value_or(std::chrono::nanoseconds{0});
    last_progress_at_ = now;
    last_checked_ = now;
}

std::optional<std::string> WorkerHost::overrun(SteadyTime now) {
    if (pending_.empty()) return std::nullopt;
    // Until the hello arrives only the start-up deadline applies; the budget of a queued call is
    // not running yet.
    if (!ready_) {
        if (now >= ready_by_) return "worker did not start in time";
        return std::nullopt;
    }
    const std::chrono::milliseconds budget = pending_.front().deadline;
    const auto cpu = head_cpu_start_ ? process_cpu_time(child_.id()) : std::nullopt;
    last_checked_ = now;
    // Without a processor time reading, at the head's start or now, the same budget is measured on
    // the wall clock.
    if (!cpu) {
        if (now >= head_since_ + budget) return "no answer within " + ms_text(budget);
        return std::nullopt;
    }
    if (*cpu - *head_cpu_start_ >= budget)
        return "no answer after " + ms_text(budget) + " of processor time";
    // Any movement of the processor time counts as progress and restarts the stall limit.
    if (*cpu != last_cpu_) {
        last_cpu_ = *cpu;
        last_progress_at_ = now;
    } else if (now >= last_progress_at_ + policy_.stall_deadline) {
        return "no progress for " + ms_text(policy_.stall_deadline);
    }
    return std::nullopt;
}

void WorkerHost::service(SteadyTime now, std::vector<SettledCall>& settled) {
    if (!running()) {
        // Only a worker switched off between frames leaves calls behind; none will be answered.
        for (const Pending& p : pending_)
            settled.push_back(
                {p.sequence, EngineOutcome{{}, 0, true, "worker not running"}, false});
        pending_.clear();
        return;
    }
    if (send_failure_) return fail(*send_failure_, now, settled);

    // Reads at most one byte past the limit, enough to notice an overfull inbox; the inner min
    // keeps the unsigned subtraction from wrapping.
    const IoResult received = channel_.receive_available(
        inbox_, MAX_INBOX_BYTES + 1 - std::min(inbox_.size(), MAX_INBOX_BYTES));
    std::string error;
    // Messages are handled before a closed channel or a deadline is acted on, so answers that
    // arrived before the worker ended still count.
    if (!take_messages(now, settled, error))
        return fail("protocol failure: " + error, now, settled);
    if (received == IoResult::Closed) return fail("worker ended", now, settled);
    if (received == IoResult::Failed) return fail("channel failed", now, settled);
    if (const auto why = overrun(now)) return fail(*why, now, settled);
}

bool WorkerHost::take_messages(SteadyTime now, std::vector<SettledCall>& settled,
                               std::string& error) {
    std::size_t consumed = 0;
    for (;;) {
        const std::string_view rest = std::string_view(inbox_).substr(consumed);
        const auto length = announced_body_length(rest);
        if (!length) break;
        // Checked before waiting for the body, so an oversized announcement fails at once.
        if (*length > MAX_ANSWER_BYTES) {
            error = "a message of " + std::to_string(*length) + " bytes announced";
            return false;
        }
        if (rest.size() < MESSAGE_HEADER_BYTES + *length) break;
        const auto message =
            decode_worker_message(rest.substr(MESSAGE_HEADER_BYTES, *length), error);
        if (!message) return false;
        consumed += MESSAGE_HEADER_BYTES + *length;
        if (message->hello) {
            // The hello must come once, before any answer, and match this protocol version and
            // family.
            if (ready_ || message->hello->version != PROTOCOL_VERSION ||
                message->hello->family != family_) {
                error = "unexpected hello";
                return false;
            }
            ready_ = true;
            // Calls queued during start-up begin their budget here, so loading time is not charged
            // to them.
            start_head_clock(std::max(head_since_, now));
            continue;
        }
        if (!ready_ || pending_.empty() || message->answer->sequence != pending_.front().sequence) {
            error = "an answer to no call in progress";
            return false;
        }
        pending_.pop_front();
        // The next call in the queue, if there is one, is now the one being worked on.
        start_head_clock(now);
        settled.push_back({message->answer->sequence, std::move(message->answer->outcome)});
    }
    inbox_.erase(0, consumed);
    if (inbox_.size() > MAX_INBOX_BYTES) {
        error = "too many bytes";
        return false;
    }
    return true;
}

void WorkerHost::fail(const std::string& why, SteadyTime now, std::vector<SettledCall>& settled) {
    const std::string ended = child_.stop();
    channel_.close();
    inbox_.clear();
    ready_ = false;
    send_failure_.reset();
    const std::string text = std::string(family_display_name(family_)) + " worker: " + why +
                             (ended.empty() ? "" : " (" + ended + ")");
    diag(tag(family_) + text);
    // A worker that fails while idle counts as a failure, as does one with at least one wanted
    // call among speculative ones.
    const bool wanted =
        pending_.empty() || std::any_of(pending_.begin(), pending_.end(),
                                        [](const Pending& p) { return !p.speculative; });
    for (const Pending& p : pending_)
        settled.push_back({p.sequence, EngineOutcome{{}, 0, true, text}, !wanted});
    pending_.clear();
    // Work run ahead that nobody wanted is not the engine's failure, and running ahead stops
    // after it, so there is no crash loop to slow down: restart at once.
    if (wanted)
        record_failure(now);
    else
        restart_at_ = now;
}

// The worker may be running again by now; reaching the limit here stops it, and service() then
// settles what it still had pending.
void WorkerHost::count_failure(SteadyTime now) { record_failure(now); }

void WorkerHost::record_failure(SteadyTime now) {
    if (disabled_) return;
    failures_.push_back(now);
    // Drops failures older than the window, so only recent ones raise the delay or lead to
    // switching off.
    while (!failures_.empty() && now - failures_.front() > policy_.failure_window)
        failures_.pop_front();
    const int recent = static_cast<int>(failures_.size());
    // With the default policy, four failures within 60 s give delays of 100, 200, 400 and 800 ms,
    // and the fifth switches the family off.
    if (recent >= policy_.failures_to_disable) {
        disabled_ = true;
        child_.stop();
        channel_.close();
        diag(tag(family_) + "無効化");
        if (on_disabled) on_disabled(family_);
        return;
    }
    restart_at_ = now + restart_delay(recent, policy_);
}

}  // namespace quorvel
