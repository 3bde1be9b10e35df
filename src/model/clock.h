#pragma once

#include <chrono>

namespace quorvel {

using TimePoint = std::chrono::system_clock::time_point;

// The local wall clock, behind a seam so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() override { return std::chrono::system_clock::now(); }
};

// A clock that moves only when told: the pace of frames that are not a live camera's, such as
// the burst a still picture is read as.
class SimulatedClock final : public Clock {
public:
    explicit SimulatedClock(TimePoint start = std::chrono::system_clock::now()) : now_(start) {}
    TimePoint now() override { return now_; }
    void advance(std::chrono::milliseconds step) { now_ += step; }

private:
    TimePoint now_;
};

// Fractional seconds from `earlier` to `later` (negative when the clock went back).
inline double seconds_between(TimePoint earlier, TimePoint later) {
    return std::chrono::duration<double>(later - earlier).count();
}

// `seconds` later than `t`.
inline TimePoint seconds_after(TimePoint t, double seconds) {
    return t + std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace quorvel
