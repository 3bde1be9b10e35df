#pragma once
// Pictures with no code that look like bars to a reader: what a webcam on a desk sees all day.
// Each kind draws its pitch, duty, colours and shape from fixed ranges with the generator it is
// given, so another seed gives another picture of the same kind.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace quorvel::fool {

enum class Pattern { Stripes, BlurredStripes, WavyStripes, Blinds, Grid, Keyboard, Text };

struct PatternKind {
    std::string name;  // file names and table rows
    Pattern pattern;
};

const std::vector<PatternKind>& pattern_kinds();

// A BGR picture of `size` filled with the pattern, upright (placing turns it).
cv::Mat code_free_picture(Pattern pattern, cv::Size size, cv::RNG& rng);

}  // namespace quorvel::fool
