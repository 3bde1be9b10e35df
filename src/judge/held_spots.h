#pragma once

#include <cstddef>
#include <vector>

#include "model/clock.h"
#include "model/outline.h"

namespace quorvel {

// The places where reads wait for more sightings: an ITF for its confirmation, a weak-check or
// contradicted text for agreement. A quick look reads these places closely on the frames between
// steps, so a code that only a full step finds (turned, small, in a corner) gets its further
// sightings at the looks' pace instead of once a step.
class HeldSpots {
  public:
    // Looks read at most this many places, the most recent ones.
    static constexpr std::size_t MOST_SPOTS = 4;

    // A read at `outline` was held at `now`; its place is worth a look for `seconds`.
    void note(const Polygon& outline, TimePoint now, double seconds);
    // The places still worth a look, most recent first.
    std::vector<Polygon> current(TimePoint now) const;
    void clear() { spots_.clear(); }

  private:
    struct Spot {
        Polygon outline;
        TimePoint until;
    };
    std::vector<Spot> spots_;  // most recent first
};

}  // namespace quorvel
