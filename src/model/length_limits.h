#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "model/symbology.h"

namespace quorvel {

// The lengths of symbologies without a check character that a read may have, as hand scanners
// limit them: a misread of a few bars in print or texture, or a part of a longer symbol, is
// short, and a one- or two-character Code-39 or Codabar is never logged by default.
struct LengthRange {
    std::size_t min = 3;
    std::size_t max = 48;
    bool operator==(const LengthRange&) const = default;
};

struct LengthLimits {
    LengthRange code39;   // characters, without the start and stop "*"
    LengthRange codabar;  // characters, without the start and stop A–D
    // The ITF lengths a read may have: by default every even length the ITF form test allows,
    // so short ITF stays readable; a user who scans only ITF-14 narrows it to {14}.
    std::set<std::size_t> itf = {6, 8, 10, 12, 14, 16, 18, 20};

    bool operator==(const LengthLimits&) const = default;

    // Whether a read of `symbology` with `text` has an allowed length (every other symbology
    // has any length).
    bool allows(Symbology symbology, const std::string& text) const;
};

}  // namespace quorvel
