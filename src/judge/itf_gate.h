#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/clock.h"

namespace quorvel {

// Form test of ITF data: an even number of 6 to 20 digits. The mod-10 check digit is
// computed for the diagnostic log only; a wrong one still passes.
bool _validate_itf_checksum(std::string_view data);

// Accepts an ITF text on its third sighting within the confirmation window of its first
// sighting. A sighting is one camera frame that shows the text, however many engines or images
// of that frame read it. The window is 1.0 s, or three frame steps where a step takes longer:
// a symbol only a full step reads (a turned one, one only ZBar reads) is seen once a step, and
// three of them must fit.
class ItfConfirmer {
public:
    static constexpr int ITF_CONFIRM_COUNT = 3;
    static constexpr double CONFIRM_WINDOW_SECONDS = 1.0;
    static constexpr double STEPS_PER_WINDOW = 3.0;

    struct PendingItf {
        int count = 0;
        TimePoint first_seen;
        std::vector<long long> frames;  // the camera frames counted
    };

    bool _confirm_itf_detection(const std::string& data, TimePoint now, long long frame);

    // The pace of the frame steps as it is now, to stretch the window with.
    void set_step_period(double seconds) { step_period_ = seconds; }
    double window_seconds() const;

    const std::unordered_map<std::string, PendingItf>& itf_pending() const { return itf_pending_; }

private:
    std::unordered_map<std::string, PendingItf> itf_pending_;
    double step_period_ = 0;
};

}  // namespace quorvel
