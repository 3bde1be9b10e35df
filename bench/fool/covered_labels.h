#pragma once
// Labels of linear symbols that show only a part of the symbol: a straight cover (a sticker, a
// finger, a fold) over some of the bars, or the picture's edge through them. A reader that logs
// what is left logs a part: often a valid code of its own (an EAN-13's left half with its guards
// reads as a UPC-E; an ITF covered after four pairs is a genuine 8-digit ITF).

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "fool/linear_codes.h"

namespace quorvel::fool {

enum class Cover {
    Paper,   // a paper-coloured cover from a point in the bars past one end
    Dark,    // the same, dark
    Middle,  // a cover over a stretch in the middle, paper-coloured or dark
    Band,    // a cover along the top or bottom of the bars: the rest still holds the whole symbol
};

struct CoverKind {
    std::string name;
    Cover cover;
};

const std::vector<CoverKind>& cover_kinds();

// What a scene of a label holds: the text a right read gives (empty: no code may be logged) and
// texts that are neither right nor wrong (the whole code where only a part is in view: a reader
// cannot know it, but logging it is no mistake).
struct Label {
    cv::Mat picture;  // BGR, upright
    std::string expected;
    std::vector<std::string> also;
    // Columns of `picture` where a cut may fall: for a cut label, the column the picture's edge
    // goes through, and whether the part left of it is the part in view.
    int cut_x = 0;
    bool left_in_view = true;
};

// The rendered code on a label stuck on a surface, with the cover drawn over it.
Label covered_label(const LinearCode& code, Cover cover, int module_px, cv::RNG& rng);

// The rendered code on a label, with the column a picture's edge goes through: through the bars
// (`tight` false), or through the quiet zone a few modules from the last bar, so that the whole
// symbol is in view but the quiet zone on that side is not.
Label cut_label(const LinearCode& code, bool tight, int module_px, cv::RNG& rng);

// The rendered code on a label, whole and clean.
Label plain_label(const LinearCode& code, int module_px, cv::RNG& rng);

// The rendered code on a label, whole, with a webcam's hardest defects on it: glare or blur.
enum class Hardship { Glare, Blur };
Label hard_label(const LinearCode& code, Hardship hardship, int module_px, cv::RNG& rng);

}  // namespace quorvel::fool
