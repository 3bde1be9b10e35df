#pragma once

#include <QObject>
#include <functional>
#include <optional>

#include "output/sending/send_target.h"
#include "output/sending/transport.h"

namespace quorvel {

// Connects to a target on a thread of its own, sends no read, and hands the answer to `done` on
// the thread of `receiver` (the window's). `done` is not called when `receiver` is gone first.
void test_connection(const SendTarget& target, QObject& receiver,
                     std::function<void(std::optional<SendFailure>)> done);

// The answer in the user's words: "接続できました: mqtt://…" or what went wrong.
std::string connection_test_text(const SendTarget& target,
                                 const std::optional<SendFailure>& failure);

}  // namespace quorvel
