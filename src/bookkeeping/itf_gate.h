#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "bookkeeping/clock.h"

namespace quorvel {

// Form test of ITF data: an even number of 6 to 20 digits. The mod-10 check digit is
// computed for the diagnostic log only; a wrong one still passes.
bool _validate_itf_checksum(std::string_view data);

// Accepts an ITF text on its third sighting within 1.0 s of its first sighting.
class ItfConfirmer {
public:
    static constexpr int ITF_CONFIRM_COUNT = 3;
    static constexpr double CONFIRM_WINDOW_SECONDS = 1.0;

    struct PendingItf {
        int count = 0;
        TimePoint first_seen;
    };

    bool _confirm_itf_detection(const std::string& data, TimePoint now);

    const std::unordered_map<std::string, PendingItf>& itf_pending() const { return itf_pending_; }

private:
    std::unordered_map<std::string, PendingItf> itf_pending_;
};

}  // namespace quorvel
