#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "output/sending/retry_policy.h"
#include "output/sending/transport.h"

class QThread;

namespace quorvel {

// Takes reads out of the outbox, oldest first, through one transport, on a thread of its own
// (a QThread, so that Qt Network can run there). A row leaves the outbox only when the
// transport reports it confirmed; after a failure the courier waits as the retry policy says
// and starts again from the oldest row, so the order of a station's reads is kept. Only one
// courier drains a file at a time (a lease in the file); another waits its turn.
class Courier {
  public:
    using TransportFactory = std::function<std::unique_ptr<Transport>()>;

    struct Status {
        std::optional<SendFailure> failure;     // of the last attempt; none after a success
        bool waiting_for_other_sender = false;  // another program drains this outbox
        std::size_t sent = 0;                   // rows confirmed since the courier started
        std::string stopped_by;                 // why the courier could not run at all
    };

    // The transport is made, used and destroyed on the courier's thread.
    Courier(std::filesystem::path outbox, TransportFactory transport, RetryPolicy retry = {});
    ~Courier();
    Courier(const Courier&) = delete;
    Courier& operator=(const Courier&) = delete;

    // New rows are in the outbox: look now rather than at the next idle turn.
    void wake();
    Status status() const;

    // Rows fetched per turn: enough to keep a broker's in-flight window full.
    static constexpr std::size_t BATCH_ROWS = 100;

  private:
    void run(TransportFactory make_transport);
    // Waits `how_long`, or until stopped (and, when `wakeable`, until woken).
    void pause(std::chrono::milliseconds how_long, bool wakeable);
    void set_failure(std::optional<SendFailure> failure);

    std::filesystem::path outbox_;
    RetryPolicy retry_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
    Status status_;
    std::unique_ptr<QThread> thread_;
};

}  // namespace quorvel
