#include "output/sending/retry_policy.h"

#include <algorithm>

namespace quorvel {

std::chrono::milliseconds RetryPolicy::delay(int failures) const {
    if (failures <= 0) return std::chrono::milliseconds(0);
    std::chrono::milliseconds wait = first;
    // Doubling stops at the cap, so no count of failures overflows it.
    for (int i = 1; i < failures && wait < longest; ++i) wait *= 2;
    return std::min(wait, longest);
}

}  // namespace quorvel
