#pragma once

namespace quorvel {

// What the judging of a step's or a quick look's reads came to.
struct AcceptTally {
    int published = 0;  // new rows
    int held = 0;       // reads waiting for more evidence (agreement, ITF confirmation)
    int repeats = 0;    // reads of codes already published

    bool read_anything() const { return published + held + repeats > 0; }
};

}  // namespace quorvel
