/*
 * Builds a message from each published read, queues it in memory, then moves the queue into the
 * outbox file that the courier sends from. Publishing a read and asking for the state both drain
 * the queue, so reads that a store error held back get another try on either occasion. The courier
 * is woken only when a row was added.
 */
#include "output/sending/read_outbox.h"

#include <QUuid>
#include <thread>

#include "output/sending/read_message.h"

namespace quorvel {

namespace {

constexpr std::chrono::milliseconds SENT_POLL{20};

}  // namespace

ReadOutbox::ReadOutbox(Config config) : config_(std::move(config)) {
    // The store comes first: if it throws, no courier has been made yet.
    store_ = std::make_unique<OutboxStore>(config_.path, &set_aside_);
    courier_ = std::make_unique<Courier>(config_.path, config_.transport, config_.retry);
}

// The courier stops before the store closes; rows not confirmed stay in the file.
ReadOutbox::~ReadOutbox() { courier_.reset(); }

void ReadOutbox::read_published(const PublishedRead& read) {
    OutgoingRead outgoing;
    outgoing.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    outgoing.station = config_.station;
    outgoing.time = read.time;
    outgoing.label = read.label;
    outgoing.symbology = read.symbology;
    outgoing.data = read.data;
    if (config_.gs1) outgoing.gs1 = config_.gs1(read);
    // Id and body are fixed here, so a later try writes the same message under the same id.
    held_.emplace_back(outgoing.id, read_message_json(outgoing));
    if (flush_held()) courier_->wake();
}

bool ReadOutbox::flush_held() {
    const auto now = std::chrono::system_clock::now();
    bool added = false;
    while (!held_.empty()) {
        try {
            // A read leaves the queue only after add() returns. With three held and the second add
            // failing, the first is stored, two stay in order, and the result is still true so
            // that the courier is woken for the one.
            store_->add(held_.front().first, held_.front().second, now);
        } catch (const OutboxError& e) {
            store_problem_ = e.what();
            return added;
        }
        held_.pop_front();
        added = true;
    }
    store_problem_.reset();
    return added;
}

ReadOutbox::State ReadOutbox::state() {
    if (!held_.empty() && flush_held()) courier_->wake();
    State state;
    state.set_aside = set_aside_;
    state.held_in_memory = held_.size();
    try {
        state.outbox = store_->summary();
    } catch (const OutboxError& e) {
        store_problem_ = e.what();
    }
    const Courier::Status courier = courier_->status();
    state.sent = courier.sent;
    // One problem is shown at a time: this object's own store error hides whatever the courier
    // reports.
    if (store_problem_)
        state.problem = failure_text({SendFailureKind::Outbox, *store_problem_});
    else if (!courier.stopped_by.empty())
        state.problem = failure_text({SendFailureKind::Outbox, courier.stopped_by});
    else if (courier.failure)
        state.problem = failure_text(*courier.failure);
    else if (courier.waiting_for_other_sender && state.outbox.waiting > 0)
        state.problem = "別のプログラムがこの送信待ちを送信中です";
    return state;
}

bool ReadOutbox::wait_until_sent(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // state() also retries held reads, so waiting here moves them along. The limit is tested
        // after it, so even a limit of zero checks once.
        const State now = state();
        if (now.outbox.waiting == 0 && now.held_in_memory == 0) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(SENT_POLL);
    }
}

}  // namespace quorvel
