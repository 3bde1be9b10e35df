#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/sending/outbox_store.h"

namespace quorvel {

// Why a receiver did not confirm: what the user must do differs for each.
enum class SendFailureKind {
    Unreachable,  // no connection, a time-out, a receiver that is down or busy: wait
    Credentials,  // user name, password or token refused: fix them
    Certificate,  // the receiver's certificate could not be trusted: fix the CA or the address
    Rejected,     // the receiver took the message and said no: see its answer
    Settings,     // the target cannot be used as set
    Outbox,       // the local outbox file cannot be read or written
};

struct SendFailure {
    SendFailureKind kind = SendFailureKind::Unreachable;
    std::string detail;  // the library's or the receiver's own words
};

// The user's words for a failure: "ユーザー名またはパスワードが違います（…）".
std::string failure_text(const SendFailure& failure);

// A way to a receiver. Used from one thread only (the courier's); every call returns by its own
// deadline, or soon after `stop` is set.
class Transport {
  public:
    virtual ~Transport() = default;
    // Sends `rows` in their order and calls `confirmed` for each row as the receiver confirms it
    // (an MQTT PUBACK, an HTTP 2xx). Returns at the first failure, or once every row is
    // confirmed. Rows not confirmed stay the caller's to send again.
    virtual std::optional<SendFailure> send(const std::vector<OutboxRow>& rows,
                                            const std::function<void(const OutboxRow&)>& confirmed,
                                            const std::atomic<bool>& stop) = 0;
    // Connects (and for HTTP asks with an empty-bodied request) without sending a read.
    virtual std::optional<SendFailure> check(const std::atomic<bool>& stop) = 0;
    // Called now and then while nothing waits (an MQTT connection answers its keep-alive).
    virtual void idle() {}
    // Where reads go, for messages: "mqtts://broker:8883 quorvel/desk-1/reads".
    virtual std::string describe() const = 0;
};

}  // namespace quorvel
