#include "output/sending/courier.h"

#include <QThread>
#include <QUuid>

#include "output/sending/outbox_store.h"

namespace quorvel {

namespace {

// A courier that stops renewing its lease (it crashed, its machine slept) gives way after this.
constexpr std::chrono::seconds LEASE{60};
// How often a courier with nothing to send looks again without being woken, and how often one
// waiting for another program's lease asks again.
constexpr std::chrono::milliseconds IDLE_LOOK{1000};
constexpr std::chrono::milliseconds LEASE_LOOK{2000};
// Confirmed rows leave the file together, in one transaction per this many.
constexpr std::size_t REMOVE_TOGETHER = 50;

}  // namespace

Courier::Courier(std::filesystem::path outbox, TransportFactory transport, RetryPolicy retry)
    : outbox_(std::move(outbox)), retry_(retry) {
    thread_.reset(
        QThread::create([this, make = std::move(transport)]() mutable { run(std::move(make)); }));
    thread_->start();
}

Courier::~Courier() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_->wait();
}

void Courier::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

Courier::Status Courier::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void Courier::pause(std::chrono::milliseconds how_long, bool wakeable) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, how_long, [&] { return stop_ || (wakeable && woken_); });
    woken_ = false;
}

void Courier::set_failure(std::optional<SendFailure> failure) {
    std::lock_guard lock(mutex_);
    status_.failure = std::move(failure);
}

void Courier::run(TransportFactory make_transport) {
    std::unique_ptr<Transport> transport;
    std::unique_ptr<OutboxStore> store;
    try {
        transport = make_transport();
        store = std::make_unique<OutboxStore>(outbox_);
        store->relax_durability();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        status_.stopped_by = e.what();
        return;
    }
    const std::string holder = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    int failures = 0;
    while (!stop_) {
        try {
            const auto now = std::chrono::system_clock::now();
            const bool mine = store->take_lease(holder, now, now + LEASE);
            {
                std::lock_guard lock(mutex_);
                status_.waiting_for_other_sender = !mine;
            }
            if (!mine) {
                pause(LEASE_LOOK, false);
                continue;
            }
            const std::vector<OutboxRow> rows = store->oldest(BATCH_ROWS);
            if (rows.empty()) {
                transport->idle();
                pause(IDLE_LOOK, true);
                continue;
            }
            std::vector<std::int64_t> confirmed;
            const auto remove_confirmed = [&] {
                store->remove(confirmed);
                std::lock_guard lock(mutex_);
                status_.sent += confirmed.size();
                confirmed.clear();
            };
            std::optional<SendFailure> failure = transport->send(
                rows,
                [&](const OutboxRow& row) {
                    confirmed.push_back(row.seq);
                    if (confirmed.size() >= REMOVE_TOGETHER) remove_confirmed();
                },
                stop_);
            remove_confirmed();
            if (stop_) break;
            if (!failure) {
                failures = 0;
                set_failure(std::nullopt);
                continue;
            }
            set_failure(std::move(failure));
            pause(retry_.delay(++failures), false);
        } catch (const OutboxError& e) {
            // The file is busy past its time-out or cannot be written: the rows stay where they
            // are and the next turn tries again.
            set_failure(SendFailure{SendFailureKind::Outbox, e.what()});
            pause(retry_.delay(++failures), false);
        }
    }
    try {
        store->release_lease(holder);
    } catch (const OutboxError&) {
        // The lease runs out by itself.
    }
    transport.reset();
}

}  // namespace quorvel
