#pragma once

#include <chrono>

namespace quorvel {

// How long the courier waits before it tries again after `failures` failed attempts in a row:
// doubling from `first` up to `longest`, so that a receiver that is down for a day is asked
// once a minute, and one that blinked is asked again at once.
struct RetryPolicy {
    std::chrono::milliseconds first{500};  // after the first failure
    std::chrono::milliseconds longest{60000};

    std::chrono::milliseconds delay(int failures) const;
};

}  // namespace quorvel
