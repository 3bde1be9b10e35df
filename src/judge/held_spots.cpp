#include "judge/held_spots.h"

#include <algorithm>

namespace quorvel {

void HeldSpots::note(const Polygon& outline, TimePoint now, double seconds) {
    if (outline.size() < 2) return;
    // A later read of one place replaces the earlier: the symbol may have moved a little.
    std::erase_if(spots_, [&](const Spot& s) { return s.until < now || same_spot(s.outline, outline); });
    spots_.insert(spots_.begin(), Spot{outline, seconds_after(now, seconds)});
    if (spots_.size() > MOST_SPOTS) spots_.resize(MOST_SPOTS);
}

std::vector<Polygon> HeldSpots::current(TimePoint now) const {
    std::vector<Polygon> places;
    for (const Spot& s : spots_)
        if (s.until >= now) places.push_back(s.outline);
    return places;
}

}  // namespace quorvel
