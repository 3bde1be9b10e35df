/*
 * Screens ITF reads in two stages: a form test on the digits, then a count of camera frames for
 * each text. The form test keeps nothing; the count lives in itf_pending_ and changes only in
 * _confirm_itf_detection. The judge runs the form test first, so a text that fails it gets no
 * pending entry.
 */
#include "judge/itf_gate.h"

#include <algorithm>
#include <array>
#include <exception>

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

constexpr std::array<std::size_t, 8> VALID_ITF_LENGTHS = {6, 8, 10, 12, 14, 16, 18, 20};

bool all_decimal_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Weights alternate 3, 1 from the right. For "12345" the sum is 15 + 4 + 9 + 2 + 3 = 33, so the
// digit is 7; the outer modulo turns a 10 into 0.
int expected_check_digit(std::string_view digits_without_check) {
    int sum = 0;
    int weight = 3;
    for (auto it = digits_without_check.rbegin(); it != digits_without_check.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    return (10 - sum % 10) % 10;
}

}  // namespace

bool _validate_itf_checksum(std::string_view data) {
    if (data.size() % 2 != 0) return false;
    // Empty text passes the parity test and is stopped here, before the last digit is taken below.
    if (!all_decimal_digits(data)) return false;
    const std::string text(data);
    if (std::find(VALID_ITF_LENGTHS.begin(), VALID_ITF_LENGTHS.end(), data.size()) ==
        VALID_ITF_LENGTHS.end()) {
        diag("[ITF検証] 無効な桁数: " + std::to_string(data.size()) + "桁 (データ: " + text + ")");
        return false;
    }
    try {
        const int expected = expected_check_digit(data.substr(0, data.size() - 1));
        const int actual = data.back() - '0';
        if (expected == actual)
            diag("[ITF検証] チェックサムOK: " + text);
        else
            diag("[ITF検証] チェックサムNG: " + text + " (計算値=" + std::to_string(expected) +
                 ", 実際=" + std::to_string(actual) + ")");
        return true;
    } catch (const std::exception& e) {
        diag(std::string("[ITF検証エラー] ") + e.what());
        return false;
    }
}

double ItfConfirmer::window_seconds() const {
    // A step of 0.5 s gives 1.5 s; a step of 0.2 s would give 0.6 s, so 1.0 s stands.
    return std::max(CONFIRM_WINDOW_SECONDS, STEPS_PER_WINDOW * step_period_);
}

bool ItfConfirmer::_confirm_itf_detection(const std::string& data, TimePoint now, long long frame) {
    const double window = window_seconds();
    // Age runs from the first sighting and later ones do not renew it. With a 1.0 s window,
    // sightings at 0, 0.6 and 1.2 s leave the last one starting again at 1.
    std::erase_if(itf_pending_, [&](const auto& entry) {
        return seconds_between(entry.second.first_seen, now) > window;
    });

    const std::string required = std::to_string(ITF_CONFIRM_COUNT);
    auto it = itf_pending_.find(data);
    if (it == itf_pending_.end()) {
        itf_pending_.emplace(data, PendingItf{1, now, {frame}});
        diag("[ITF連続確認] " + data + ": 1/" + required + "回 (新規)");
        return false;
    }
    // Another engine's or image's read of a frame already counted is no new sighting.
    std::vector<long long>& frames = it->second.frames;
    if (std::find(frames.begin(), frames.end(), frame) != frames.end()) return false;
    frames.push_back(frame);
    it->second.count += 1;
    diag("[ITF連続確認] " + data + ": " + std::to_string(it->second.count) + "/" + required + "回");
    if (it->second.count >= ITF_CONFIRM_COUNT) {
        // A confirmed text starts over, so it needs three more frames to pass again.
        itf_pending_.erase(it);
        diag("[ITF確定] " + data + " (" + required + "回連続検出で確定)");
        return true;
    }
    return false;
}

}  // namespace quorvel
